// CXMLFinder.
#include "xml/cxmlfinder.h"

#include <wchar.h>

#include "xml/qvxml.h"

namespace qvlib {
namespace {

CQVLog* Log() { return CQVLog::GetInstance(); }

// What the finder reports when no document object could be made.
constexpr HRESULT kNoDocument = HRESULT_FROM_WIN32(ERROR_BAD_ENVIRONMENT);
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// Element names of a path: the text between slashes, empty ones skipped.
class PathTokens {
 public:
  explicit PathTokens(LPCWSTR path) : path_(path), position_(0) {}
  // The next name into `token`; false when none is left. The tokenizer
  // hands out one empty token for a path of slashes alone.
  bool Next(CQVString& token) {
    return path_.Tokenize(L"/", token, position_) != 0 && !token.IsEmpty();
  }

 private:
  const CQVString path_;
  int position_;
};

// A BSTR's text for comparing and logging; null reads as empty.
const wchar_t* TextOf(BSTR text) { return text != nullptr ? text : L""; }

}  // namespace

CXMLFinder::CXMLFinder(LPCWSTR lpszXMLFile, LPCWSTR rootName)
    : m_lpXML(nullptr), m_bCreated(FALSE), m_hrLoad(S_OK) {
  Log()->LogInfo(L"Loading IQVXml interface...");
  m_lpXML = CreateXmlInterface(XML_IMPL_LIBXML2);
  if (m_lpXML == nullptr) {
    Log()->LogError(L"couldnt load xml library interface!");
    m_hrLoad = kNoDocument;
    Log()->LogError(L"CXMLFinder::m_lpXML->LoadFile(lpszXMLFile=%s) Failed : 0x%x",
                    lpszXMLFile, m_hrLoad);
    return;
  }
  m_hrLoad = m_lpXML->LoadFile(lpszXMLFile);
  if (FAILED(m_hrLoad) && rootName != nullptr) {
    IQVXmlNode* root = nullptr;
    m_hrLoad = m_lpXML->Create(lpszXMLFile, rootName, &root);
    if (root != nullptr) root->Release();
    m_bCreated = TRUE;
  }
  m_strFile = lpszXMLFile != nullptr ? lpszXMLFile : L"";
}

CXMLFinder::~CXMLFinder() {
  try {
    // A file that did not load is never written: it may be a document this
    // layer could not read, and it stays the owner's as it is.
    if (SUCCEEDED(m_hrLoad)) {
      m_lpXML->SaveFile(nullptr);
      Log()->LogInfo(L"CXMLFinder: Releasing XML library");
    }
    if (m_lpXML != nullptr) m_lpXML->Release();
  } catch (...) {
    // Nothing may leave a destructor; the document is lost with the memory.
  }
}

HRESULT CXMLFinder::GetLoadResult() { return m_hrLoad; }

HRESULT CXMLFinder::AddBranch(const CQVString& path) {
  return AddBranch(path.GetString());
}

IQVXmlAttribute* CXMLFinder::GetAttribute(LPCWSTR path, LPCWSTR name) {
  IQVXmlNode* node = GetNode(path);
  if (node == nullptr) return nullptr;
  IQVXmlAttribute* attribute = nullptr;
  if (FAILED(node->GetAttribute(name, &attribute))) attribute = nullptr;
  node->Release();
  return attribute;
}

IQVXmlAttribute* CXMLFinder::AddAttribute(LPCWSTR path, LPCWSTR name) {
  IQVXmlNode* node = GetNode(path);
  if (node == nullptr) return nullptr;
  IQVXmlAttribute* attribute = nullptr;
  if (FAILED(node->AddAttribute(name, &attribute))) attribute = nullptr;
  node->Release();
  return attribute;
}

IQVXmlNode* CXMLFinder::GetNode(LPCWSTR path) {
  IQVXmlNode* node = nullptr;
  const HRESULT hr =
      m_lpXML != nullptr ? m_lpXML->GetNode(path, &node) : E_HANDLE;
  if (FAILED(hr) || node == nullptr) {
    Log()->LogWarning(L"CXMLFinder: XML Node (%s) not found", path);
    return nullptr;
  }
  return node;
}

HRESULT CXMLFinder::AddBranch(LPCWSTR path) {
  if (m_lpXML == nullptr || path == nullptr) return E_INVALIDARG;
  IQVXmlNode* root = nullptr;
  HRESULT hr = m_lpXML->GetRootNode(&root);
  if (FAILED(hr)) return hr;

  Log()->LogInfo(L"path=%s", path);
  PathTokens tokens(path);
  CQVString token;
  bool found = tokens.Next(token);
  Log()->LogVariable(L"bTokenFound", found ? 1 : 0, 0, 0);
  Log()->LogInfo(L"token=%s", token.GetString());

  BSTR rootName = root->GetName();
  if (!found || rootName == nullptr || wcscmp(rootName, token) != 0) {
    Log()->LogError(L"XML Root nodes don't match (%s)(%s). Can't add branch",
                    TextOf(rootName), token.GetString());
    SysFreeString(rootName);
    root->Release();
    return kNotFound;
  }
  Log()->LogInfo(L"Root nodes do match (%s)(%s)", rootName, token.GetString());
  CQVString branch(rootName);
  SysFreeString(rootName);

  // Follow the elements that exist; `token` ends as the first one missing.
  found = tokens.Next(token);
  while (found) {
    const CQVString next = branch + L"/" + token;
    IQVXmlNode* existing = nullptr;
    if (FAILED(m_lpXML->GetNode(next, &existing))) {
      Log()->LogInfo(L"the branch %s doesn't exist", branch.GetString());
      break;
    }
    Log()->LogInfo(L"following branch %s", next.GetString());
    existing->Release();
    branch = next;
    found = tokens.Next(token);
  }
  root->Release();

  IQVXmlNode* parent = nullptr;
  hr = m_lpXML->GetNode(branch, &parent);
  if (FAILED(hr)) return hr;
  while (found) {
    Log()->LogInfo(L"new child : token=\"%s\"", token.GetString());
    IQVXmlNode* child = nullptr;
    hr = parent->AddChild(token, &child);
    parent->Release();
    // Each new element is the parent of the next name: with one missing
    // nothing further has a place, and a half-built branch is not saved.
    if (FAILED(hr)) return hr;
    parent = child;
    found = tokens.Next(token);
  }
  parent->Release();
  // The elements exist in the document either way; the caller learns that
  // its file does not hold them yet.
  return m_lpXML->SaveFile(nullptr);
}

}  // namespace qvlib
