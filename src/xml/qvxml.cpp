/*
 * Holds a libxml2 document and fills it from a plain or gzip file, from a framed file with a
 * header and optional encryption and compression, or from wide text. LoadFile looks at the first
 * bytes to pick the route. A load closes the old document before parsing, and Adopt then sets
 * m_doc and m_bOpen together, so a failed parse leaves nothing open. Create is built from
 * LoadFromText, SaveFile and GetRootNode. The node getters wrap parts of m_doc in CQVXmlNode
 * objects and ask each whether it found its node.
 */
#include "xml/qvxml.h"

#include <libxml/encoding.h>

#include <cwchar>
#include <new>
#include <string>

#include <zarazod/qvfile.h>
#include <zarazod/qvlog.h>

#include "xml/qvxml_io.h"
#include "xml/qvxml_library.h"
#include "xml/qvxml_text.h"
#include "xml/qvxmlnode.h"

namespace qvlib {
namespace {

CQVLog* Log() { return CQVLog::GetInstance(); }

// Reads up to `size` bytes, more than one ReadFile if need be; *read tells
// how many came before the end of the file.
bool ReadUpTo(CQVFile& file, void* buffer, DWORD size, DWORD* read) {
  *read = 0;
  BYTE* next = static_cast<BYTE*>(buffer);
  while (*read < size) {
    DWORD got = 0;
    if (!file.Read(next + *read, size - *read, &got)) return false;
    // Zero bytes means the end of the file, which counts as success; callers that need the full
    // size must compare *read, as ReadExactly does.
    if (got == 0) break;
    *read += got;
  }
  return true;
}

bool ReadExactly(CQVFile& file, void* buffer, DWORD size) {
  DWORD read = 0;
  return ReadUpTo(file, buffer, size, &read) && read == size;
}

// Whether `text`'s XML declaration names an encoding other than UTF-8.
bool DeclaresOtherEncoding(const std::string& text) {
  // Answers false when there is no declaration, it names no encoding, or it is malformed, and the
  // caller then overrides nothing.
  if (text.compare(0, 5, "<?xml") != 0) return false;
  const size_t end = text.find("?>");
  size_t at = text.find("encoding", 5);
  // The search runs over the whole text, so a hit behind the end of the declaration is just
  // content and is rejected.
  if (end == std::string::npos || at == std::string::npos || at > end) {
    return false;
  }
  // at + 8 steps over the word "encoding"; blanks are allowed on both sides of the equals sign.
  at = text.find_first_not_of(" \t\r\n", at + 8);
  if (at == std::string::npos || text[at] != '=') return false;
  at = text.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string::npos || (text[at] != '"' && text[at] != '\'')) {
    return false;
  }
  // The closing quote must be of the same kind as the opening one. With encoding="utf-16" the name
  // is utf-16 and the answer is true.
  const size_t close = text.find(text[at], at + 1);
  if (close == std::string::npos || close > end) return false;
  const std::string name = text.substr(at + 1, close - at - 1);
  // libxml2 ignores case here, so utf-8 and UTF-8 are the same; a name it does not know also
  // counts as another encoding.
  return xmlParseCharEncoding(name.c_str()) != XML_CHAR_ENCODING_UTF8;
}

}  // namespace

CQVXml::CQVXml()
    : m_bOpen(FALSE),
      m_doc(nullptr),
      m_encryptedBufferSize(0),
      m_dumpSize(0),
      m_cryptoSet(FALSE),
      m_saveCompressed(FALSE),
      m_header(QVXmlEmptyHeader()),
      m_key(nullptr),
      m_keyMaterial(nullptr),
      m_keyMaterialSize(0) {
  XmlLibraryInit();
}

CQVXml::~CQVXml() { Close(); }

void CQVXml::Close() {
  // Only this document goes: the library's global state stays for the
  // other documents of the process until the module unloads.
  if (m_doc != nullptr) xmlFreeDoc(m_doc);
  // Nulled so that a second Close, such as the one from the destructor, does not free the document
  // again.
  m_doc = nullptr;
  FreeKey();
  m_fileName.Empty();
  m_bOpen = FALSE;
}

// Overwrites m_doc without freeing it, so Close must have run before. A null doc changes nothing.
bool CQVXml::Adopt(xmlDocPtr doc) {
  if (doc == nullptr) return false;
  m_doc = doc;
  m_bOpen = TRUE;
  return true;
}

HRESULT CQVXml::LoadFile(LPCWSTR pstrXMLFile) {
  if (pstrXMLFile == nullptr) {
    Log()->LogError(L"CQVXml::LoadFile pstrXMLFile=NULL");
    return E_INVALIDARG;
  }
  m_fileName = pstrXMLFile;
  Close();

  CQVFile file(pstrXMLFile);
  if (!file.Open(GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                 FILE_ATTRIBUTE_NORMAL, nullptr)) {
    return E_FAIL;
  }
  BYTE magic[kQVXmlMagicSize];
  DWORD read = 0;
  // A file shorter than the magic may still be ordinary XML, so a short read is no error. The size
  // test below keeps the unfilled part of magic from being compared.
  if (!ReadUpTo(file, magic, sizeof(magic), &read)) return E_FAIL;
  LONGLONG start = 0;
  // Both routes read from the first byte again: LoadFramed expects the whole header, the parser
  // the whole file.
  if (!file.Seek(start, FILE_BEGIN)) return E_FAIL;
  if (read == sizeof(magic) && QVXmlHasMagic(magic)) {
    return LoadFramed(file, pstrXMLFile);
  }

  // An ordinary file, possibly gzip-compressed.
  bool gzip = false;
  xmlDocPtr doc = XmlParseFile(file.m_hFile, &gzip);
  if (doc == nullptr) {
    Log()->LogError(
        L"CQVXml::LoadFile Invalid File or FileName xmlParseFile FAILED");
    return E_INVALIDARG;
  }
  // A compressed file is written back compressed, at the level the library
  // notes for a file it inflated.
  if (gzip) doc->compression = 1;
  Adopt(doc);
  // Close emptied the name, so it is set once the load has succeeded; after a failed load it stays
  // empty.
  m_fileName = pstrXMLFile;
  return S_OK;
}

HRESULT CQVXml::LoadFramed(CQVFile& file, LPCWSTR path) {
  BYTE raw[kQVXmlHeaderSize];
  if (!ReadExactly(file, raw, sizeof(raw))) return E_FAIL;
  m_header = QVXmlDecodeHeader(raw);

  const bool encrypted = m_header.encrypted != 0;
  const bool compressed = m_header.compressed != 0;
  // A frame must be encrypted, compressed or both, so in the unencrypted branch below the payload
  // is known to be compressed.
  if (!encrypted && !compressed) return E_FAIL;
  const DWORD stored = encrypted ? m_header.encryptedSize : m_header.storedSize;
  // Sizes come from the file itself: they are checked against its length
  // before anything is allocated or read, and the meaningful part against
  // what was read.
  const LONGLONG length = file.GetSize();
  // The length test must come first: with a file 10 bytes shorter than the header, the unsigned
  // subtraction would give 2^64 - 10 and accept every stored size. The plainSize test keeps the
  // parser within the payload.
  if (length < static_cast<LONGLONG>(kQVXmlHeaderSize) ||
      static_cast<ULONGLONG>(stored) >
          static_cast<ULONGLONG>(length) - kQVXmlHeaderSize ||
      (encrypted && m_header.plainSize > stored)) {
    Log()->LogError(L"CQVXml::LoadFile damaged file header FileName=%s", path);
    return E_FAIL;
  }
  std::string payload(stored, '\0');
  if (stored != 0 && !ReadExactly(file, &payload[0], stored)) return E_FAIL;

  xmlDocPtr doc = nullptr;
  if (encrypted) {
    // Decryption precedes inflation. With both flags set the decrypted bytes are still compressed,
    // which the third argument tells XmlParseBytes. Only the first plainSize bytes are parsed.
    if (FAILED(Decrypt(&payload, path))) return E_FAIL;
    doc = XmlParseBytes(payload.data(), m_header.plainSize, compressed,
                        nullptr);
  } else {
    doc = XmlParseBytes(payload.data(), payload.size(), true, nullptr);
  }
  if (doc == nullptr) {
    Log()->LogError(L"CQVXml::LoadFile Invalid XML buffer xmlParseMemory FAILED");
    return E_INVALIDARG;
  }
  Adopt(doc);
  m_fileName = path;
  m_saveCompressed = compressed ? TRUE : FALSE;
  return S_OK;
}

HRESULT CQVXml::LoadFromText(LPCWSTR pstrText) {
  if (pstrText == nullptr) {
    Log()->LogError(L"CQVXml::LoadFromText pstrText=NULL");
    return E_INVALIDARG;
  }
  Close();
  // Checked after Close, so rejected text also leaves no document open, whereas a null pointer
  // leaves the current one alone. Empty text and leading blanks are refused too.
  if (pstrText[0] != L'<') return E_INVALIDARG;
  const std::string text = XmlToUtf8(pstrText);
  // The bytes are UTF-8 whatever the text declares, since it came to us
  // wide; only a declaration that says otherwise needs overriding.
  xmlDocPtr doc = XmlParseBytes(text.data(), text.size(), false,
                                DeclaresOtherEncoding(text) ? "UTF-8" : nullptr);
  if (doc == nullptr) {
    Log()->LogError(
        L"CQVXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED");
    return E_INVALIDARG;
  }
  Adopt(doc);
  m_fileName.Empty();
  return S_OK;
}

HRESULT CQVXml::Create(LPCWSTR pstrXMLFile, LPCWSTR pstrRootName,
                       IQVXmlNode** ppRootNode) {
  if (pstrXMLFile == nullptr) {
    Log()->LogError(L"CQVXml::Create(...) pstrXMLFile=NULL");
    return E_POINTER;
  }
  if (pstrRootName == nullptr) {
    Log()->LogError(L"CQVXml::Create(...) pstrRootName=NULL");
    return E_POINTER;
  }
  CQVString text;
  text.Format(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<%s>\n</%s>",
              pstrRootName, pstrRootName);
  // The root name is inserted unescaped, so an unusable one shows up as a parse error: a name with
  // a space, for instance, makes the closing tag malformed.
  if (FAILED(LoadFromText(text))) {
    Log()->LogError(
        L"CQVXml::Create(...) LoadFromText FAILED Invalid buffer -> (invalid "
        L"root name ?)");
    return E_FAIL;
  }
  if (FAILED(SaveFile(pstrXMLFile))) {
    Log()->LogError(L"CQVXml::Create(...) SaveFile FAILED");
    return E_FAIL;
  }
  // LoadFromText emptied the name, so it is set here, once the file has been written.
  m_fileName = pstrXMLFile;
  return GetRootNode(ppRootNode);
}

HRESULT CQVXml::SaveToText(BSTR* pbstrText) {
  if (pbstrText == nullptr) return E_POINTER;
  *pbstrText = nullptr;
  if (m_doc == nullptr) return E_FAIL;
  // Wide text carries no byte encoding: a document declared in another one
  // is written out as UTF-8 (and says so), so that nothing is misread.
  const char* encoding = nullptr;
  // With no declared encoding, or with UTF-8, the override stays null. Any other encoding is
  // replaced because XmlFromUtf8 below reads the dumped bytes as UTF-8.
  if (m_doc->encoding != nullptr &&
      xmlParseCharEncoding(reinterpret_cast<const char*>(m_doc->encoding)) !=
          XML_CHAR_ENCODING_UTF8) {
    encoding = "UTF-8";
  }
  std::string text;
  if (!XmlDumpDocument(m_doc, encoding, &text)) return E_FAIL;
  m_dumpSize = static_cast<int>(text.size());
  return XmlMakeBstr(XmlFromUtf8(text.data(), text.size()), pbstrText);
}

HRESULT CQVXml::GetNode(LPCWSTR pstrNodePath, IQVXmlNode** ppNode) {
  if (pstrNodePath == nullptr) {
    Log()->LogError(L"CQVXml::GetNode(...) pstrNodePath=NULL");
    return E_POINTER;
  }
  // Refuses a backslash anywhere in the expression, even inside a quoted literal.
  if (std::wcschr(pstrNodePath, L'\\') != nullptr) {
    Log()->LogError(L"CQVXml::GetNode(...) Invalid XPath Expression");
    return E_INVALIDARG;
  }
  // This exit and the ones above leave *ppNode untouched; GetRootNode nulls it before testing
  // m_bOpen.
  if (!m_bOpen) {
    Log()->LogError(L"CQVXml::GetNode(...) m_bOpen=FALSE No document open ?");
    return E_HANDLE;
  }
  if (ppNode == nullptr) return E_POINTER;
  *ppNode = nullptr;
  CQVXmlNode* node = new (std::nothrow) CQVXmlNode(m_doc, pstrNodePath);
  if (node == nullptr) {
    Log()->LogError(
        L"CQVXml::GetNode(...) FAILED create new CQVXmlNode pNode=NULL");
    return E_FAIL;
  }
  // A constructor returns no result, so isOK is asked whether the path led to a node; a wrapper
  // without one is released and never handed out.
  if (!node->isOK()) {
    node->Release();
    Log()->LogError(
        L"CQVXml::GetNode(...) FAILED pNode->isOK()=FALSE Invalid return node");
    return E_FAIL;
  }
  *ppNode = node;
  return S_OK;
}

HRESULT CQVXml::GetRootNode(IQVXmlNode** ppNode) {
  if (ppNode == nullptr) return E_INVALIDARG;
  *ppNode = nullptr;
  if (!m_bOpen) {
    Log()->LogError(
        L"CQVXml::GetRootNode(...) m_bOpen=FALSE No document open ?");
    return E_HANDLE;
  }
  CQVXmlNode* node = new (std::nothrow) CQVXmlNode(m_doc);
  if (node == nullptr) {
    Log()->LogError(
        L"CQVXml::GetRootNode(...) FAILED create new CQVXmlNode pNode=NULL");
    return E_FAIL;
  }
  if (!node->isOK()) {
    node->Release();
    Log()->LogError(
        L"CQVXml::GetRootNode(...) FAILED pNode->isOK()=FALSE Invalid return "
        L"node");
    return E_FAIL;
  }
  *ppNode = node;
  return S_OK;
}

void CQVXml::Release() { delete this; }

std::wstring XmlKeyName(const wchar_t* path) {
  std::wstring name = path != nullptr ? path : L"";
  while (!name.empty() && name.back() == L'\\') name.pop_back();
  const size_t slash = name.rfind(L'\\');
  return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

}  // namespace qvlib
