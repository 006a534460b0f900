/*
 * Keeps an XML document in one MSXML DOM object and translates calls and results between it and
 * the IQVXml interface. Each successful load, and each creation before it builds anything, selects
 * XPath, which GetNode's queries then rely on. Nodes that are found or created are wrapped in
 * CQVMsXmlNode, which takes over the DOM reference but only borrows the document. LoadFile and
 * Create remember the path that SaveFile falls back to, and text output is produced by saving into
 * a memory stream and decoding its bytes.
 */
#include "xml/qvmsxml.h"

#include <objbase.h>

#include <cwchar>
#include <new>
#include <string>

#include "platform/qvcustomstream.h"
#include "platform/qvutf16le.h"
#include "xml/qvmsxml_util.h"
#include "xml/qvmsxmlnode.h"

namespace qvlib {
namespace {

// The declaration Create writes, as its text has always been.
constexpr wchar_t kDeclaration[] = L"version=\"1.0\"  encoding=\"utf-16\"";

// The text of saved bytes: UTF-16 when the second byte is 0, text of the
// ANSI code page otherwise (a byte-order mark is not part of it).
std::wstring DecodeSaved(const BYTE* bytes, DWORD size) {
  // FF FE is the little-endian UTF-16 mark. Skipping it lets the test below see the first real
  // character: FF FE 3C 00 becomes 3C 00, whose second byte is 0.
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    bytes += 2;
    size -= 2;
  }
  if (size == 0) return std::wstring();
  // Saved XML begins with an ASCII character, so a zero second byte means 16-bit units. The size
  // test comes first so that bytes[1] is not read when there is just one byte.
  if (size == 1 || bytes[1] != 0) {
    // The first call only measures. The size is passed explicitly, so no terminator is counted,
    // and a result of 0 leaves the text empty.
    const int length =
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes),
                            static_cast<int>(size), nullptr, 0);
    std::wstring text(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
    if (length > 0) {
      MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes),
                          static_cast<int>(size), &text[0], length);
    }
    return text;
  }
  return DecodeUtf16Le(bytes, size);
}

}  // namespace

CQVMsXml::CQVMsXml() : m_doc(nullptr), m_reserved1(0), m_reserved2(0) {
  m_fileName[0] = L'\0';
  // COM has to be entered on this thread before CoCreateInstance can succeed.
  CoInitialize(nullptr);
  if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IXMLDOMDocument2,
                              reinterpret_cast<void**>(&m_doc)))) {
    m_doc = nullptr;
    return;
  }
  // Whitespace between elements is content here (child counts include its
  // text nodes, saved text keeps the layout); the system's parser drops it
  // unless told otherwise.
  m_doc->put_preserveWhiteSpace(VARIANT_TRUE);
}

CQVMsXml::~CQVMsXml() {
  if (m_doc != nullptr) m_doc->Release();
}

// There is no reference count: one call destroys the object, so it must have been allocated with
// new.
void CQVMsXml::Release() { delete this; }

void CQVMsXml::SetFileName(LPCWSTR path) {
  // wcsncpy writes no terminator when the path has 259 characters or more, so the last element is
  // set by hand.
  std::wcsncpy(m_fileName, path, MAX_PATH - 1);
  m_fileName[MAX_PATH - 1] = L'\0';
}

// Without this property the DOM may read GetNode's queries as the older XSLPattern language. The
// property has to be set on the document itself, so m_doc must not be null here.
HRESULT CQVMsXml::UseXPath() {
  VARIANT language;
  VariantInit(&language);
  language.vt = VT_BSTR;
  language.bstrVal = SysAllocString(L"XPath");
  MsXmlBstr name(L"SelectionLanguage");
  HRESULT hr = E_OUTOFMEMORY;
  if (language.bstrVal != nullptr && name.get() != nullptr) {
    hr = m_doc->setProperty(name.get(), language);
  }
  VariantClear(&language);
  return hr;
}

HRESULT CQVMsXml::LoadFile(LPCWSTR pstrXMLFile) {
  if (m_doc == nullptr) return E_NOINTERFACE;
  if (MsXmlBadText(pstrXMLFile)) return E_INVALIDARG;
  SetFileName(pstrXMLFile);
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(pstrXMLFile);
  if (source.bstrVal == nullptr) return E_OUTOFMEMORY;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // The DOM reports a document it could not load as S_FALSE, which SUCCEEDED would accept;
  // MsXmlResult turns it into E_FAIL, so the loaded flag need not be looked at.
  HRESULT hr = MsXmlResult(m_doc->load(source, &loaded));
  VariantClear(&source);
  if (SUCCEEDED(hr)) hr = UseXPath();
  return hr;
}

HRESULT CQVMsXml::LoadFromText(LPCWSTR pstrText) {
  if (m_doc == nullptr) return E_NOINTERFACE;
  if (MsXmlBadText(pstrText)) return E_INVALIDARG;
  MsXmlBstr text(pstrText);
  if (!text.ok(pstrText)) return E_OUTOFMEMORY;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  HRESULT hr = MsXmlResult(m_doc->loadXML(text.get(), &loaded));
  if (SUCCEEDED(hr)) hr = UseXPath();
  return hr;
}

HRESULT CQVMsXml::Create(LPCWSTR pstrXMLFile, LPCWSTR pstrRootName,
                         IQVXmlNode** ppRootNode) {
  if (m_doc == nullptr) return E_NOINTERFACE;
  if (MsXmlBadText(pstrXMLFile) || MsXmlBadText(pstrRootName)) {
    return E_INVALIDARG;
  }
  if (ppRootNode == nullptr) return E_POINTER;
  *ppRootNode = nullptr;
  SetFileName(pstrXMLFile);
  // A read-only file cannot be deleted, hence the attribute reset. Both results are ignored
  // because the file need not exist, but an existing one is gone from here on even if a later step
  // fails.
  SetFileAttributesW(pstrXMLFile, FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(pstrXMLFile);

  // A document that was loaded before would otherwise get a second
  // declaration and a second root, which no reader accepts.
  IXMLDOMNode* old = nullptr;
  // Takes the first child until none is left. old and removed are two references to the same node
  // and both are dropped; a failed removal must return, or the loop would meet the same child
  // again.
  while (m_doc->get_firstChild(&old) == S_OK && old != nullptr) {
    IXMLDOMNode* removed = nullptr;
    const HRESULT hr = m_doc->removeChild(old, &removed);
    old->Release();
    if (removed != nullptr) removed->Release();
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = UseXPath();
  if (FAILED(hr)) return hr;

  MsXmlBstr target(L"xml");
  MsXmlBstr data(kDeclaration);
  MsXmlBstr rootName(pstrRootName);
  if (target.get() == nullptr || data.get() == nullptr ||
      !rootName.ok(pstrRootName)) {
    return E_OUTOFMEMORY;
  }
  IXMLDOMProcessingInstruction* declaration = nullptr;
  hr = MsXmlResult(m_doc->createProcessingInstruction(target.get(), data.get(),
                                                      &declaration));
  if (FAILED(hr)) return hr;
  IXMLDOMNode* appended = nullptr;
  hr = MsXmlResult(m_doc->appendChild(declaration, &appended));
  // The tree now holds its own reference, so the ones from creating and appending are dropped
  // before hr is tested, and neither outcome leaks.
  declaration->Release();
  if (appended != nullptr) appended->Release();
  if (FAILED(hr)) return hr;

  IXMLDOMElement* element = nullptr;
  hr = MsXmlResult(m_doc->createElement(rootName.get(), &element));
  if (FAILED(hr)) return hr;
  IXMLDOMNode* root = nullptr;
  hr = MsXmlResult(m_doc->appendChild(element, &root));
  element->Release();
  if (FAILED(hr)) return hr;

  // From here on the wrapper owns root, so releasing node is enough when the save fails. The new
  // content stays in m_doc even then.
  CQVMsXmlNode* node = new (std::nothrow) CQVMsXmlNode(root, m_doc);
  if (node == nullptr) {
    root->Release();
    return E_OUTOFMEMORY;
  }
  hr = SaveFile(pstrXMLFile);
  if (FAILED(hr)) {
    node->Release();
    return hr;
  }
  *ppRootNode = node;
  return hr;
}

HRESULT CQVMsXml::SaveFile(LPCWSTR pstrXMLFile) {
  if (m_doc == nullptr) return E_NOINTERFACE;
  // A null pointer also counts as bad text, which is how a caller asks for the remembered name.
  const wchar_t* target = MsXmlBadText(pstrXMLFile) ? m_fileName : pstrXMLFile;
  VARIANT destination;
  VariantInit(&destination);
  destination.vt = VT_BSTR;
  destination.bstrVal = SysAllocString(target);
  if (destination.bstrVal == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = MsXmlResult(m_doc->save(destination));
  VariantClear(&destination);
  return hr;
}

HRESULT CQVMsXml::SaveToText(BSTR* pbstrText) {
  if (m_doc == nullptr) return E_NOINTERFACE;
  if (pbstrText == nullptr) return E_POINTER;
  *pbstrText = nullptr;
  IXMLDOMElement* root = nullptr;
  HRESULT hr = m_doc->get_documentElement(&root);
  // A document without a root gives a success code and a null pointer, so the pointer is tested
  // rather than hr alone.
  if (root == nullptr) return FAILED(hr) ? hr : E_FAIL;
  root->Release();

  CQVCustomStream* stream = new (std::nothrow) CQVCustomStream();
  if (stream == nullptr) return E_OUTOFMEMORY;
  VARIANT destination;
  VariantInit(&destination);
  destination.vt = VT_UNKNOWN;
  // An IStream as destination makes the DOM write encoded bytes to memory instead of a file. The
  // variant only borrows the stream and is not cleared, since VariantClear would release a
  // reference it never added.
  destination.punkVal = static_cast<IStream*>(stream);
  hr = MsXmlResult(m_doc->save(destination));
  if (SUCCEEDED(hr)) {
    // Decoding has to happen before stream->Release, after which the buffer may be gone.
    const std::wstring text = DecodeSaved(stream->m_pBuffer, stream->m_cbSize);
    *pbstrText = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (*pbstrText == nullptr) hr = E_OUTOFMEMORY;
  }
  stream->Release();
  return hr;
}

HRESULT CQVMsXml::GetNode(LPCWSTR pstrNodePath, IQVXmlNode** ppNode) {
  if (m_doc == nullptr) return E_NOINTERFACE;
  if (MsXmlBadText(pstrNodePath)) return E_INVALIDARG;
  if (ppNode == nullptr) return E_POINTER;
  *ppNode = nullptr;
  MsXmlBstr query(pstrNodePath);
  if (!query.ok(pstrNodePath)) return E_OUTOFMEMORY;
  IXMLDOMNode* found = nullptr;
  const HRESULT hr = MsXmlResult(m_doc->selectSingleNode(query.get(), &found));
  if (FAILED(hr)) return hr;
  // The wrapper takes over the reference in found, so found is released here only when there is no
  // wrapper to do it.
  CQVMsXmlNode* node = new (std::nothrow) CQVMsXmlNode(found, m_doc);
  if (node == nullptr) {
    found->Release();
    return E_OUTOFMEMORY;
  }
  *ppNode = node;
  return S_OK;
}

HRESULT CQVMsXml::GetRootNode(IQVXmlNode** ppNode) {
  // Tested before m_doc, so a missing document still leaves *ppNode null; GetNode returns earlier
  // in that case and does not touch it.
  if (ppNode == nullptr) return E_INVALIDARG;
  *ppNode = nullptr;
  if (m_doc == nullptr) return E_NOINTERFACE;
  IXMLDOMElement* root = nullptr;
  const HRESULT hr = MsXmlResult(m_doc->get_documentElement(&root));
  if (FAILED(hr)) return hr;
  CQVMsXmlNode* node = new (std::nothrow) CQVMsXmlNode(root, m_doc);
  if (node == nullptr) {
    root->Release();
    return E_OUTOFMEMORY;
  }
  *ppNode = node;
  return S_OK;
}

}  // namespace qvlib
