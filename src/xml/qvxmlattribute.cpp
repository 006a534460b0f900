/*
 * Reads, writes and renames one attribute of an element through libxml2's property calls. The
 * constructor resolves the element and checks that the attribute exists; from then on the value
 * and name operations pass CheckValid first, and their outcome goes into m_lastResult. Numbers
 * travel as decimal text through the same ReadValue and WriteValue as strings. The object holds
 * bare pointers, so the document and the element must outlive it.
 */
#include "xml/qvxmlattribute.h"

#include <climits>
#include <cstdint>
#include <cwchar>
#include <string>

#include <zarazod/qvlog.h>

#include "xml/qvxml_resolve.h"
#include "xml/qvxml_text.h"

namespace qvlib {
namespace {

CQVLog* Log() { return CQVLog::GetInstance(); }

// The leading decimal number of `text` as the C library reads it, held to
// `low`..`high` as a conversion to that width saturates. No digits: 0.
long long LeadingNumber(const std::wstring& text, long long low,
                        long long high) {
  // "12abc" gives 12. With LONG's bounds "3000000000" gives 2147483647; wcstoll itself already
  // stops at the 64-bit limits.
  const long long value = std::wcstoll(text.c_str(), nullptr, 10);
  return value < low ? low : value > high ? high : value;
}

}  // namespace

// The object starts out failed and turns valid only in the last lines, so each early return leaves
// m_isOK FALSE and m_node null.
CQVXmlAttribute::CQVXmlAttribute(xmlDocPtr doc, xmlNodePtr element,
                                 LPCWSTR strAttrName)
    : m_isOK(FALSE),
      m_lastResult(E_FAIL),
      m_doc(doc),
      m_root(xmlDocGetRootElement(doc)),
      m_node(nullptr),
      m_name(strAttrName),
      m_nameUtf8(XmlToUtf8(strAttrName)) {
  xmlNodePtr resolved = nullptr;
  std::string path;
  switch (XmlResolveElement(doc, element, &resolved, &path)) {
    case XmlLookup::kFound:
      break;
    case XmlLookup::kNoPath:
      Log()->LogError(
          L"CQVXmlAttribute::CQVXmlAttribute(xmlDocPtr XMLDoc,xmlNodePtr "
          L"pNode,LPCTSTR strAttrName) xmlGetNodePath FAILED Invalid node "
          L"path");
      return;
    case XmlLookup::kNoContext:
      Log()->LogError(
          L"CQVXmlAttribute::CQVXmlAttribute(xmlDocPtr XMLDoc,xmlNodePtr "
          L"pNode,LPCTSTR strAttrName) xmlXPathNewContext FAILED");
      return;
    default:
      Log()->LogError(
          L"CQVXmlAttribute::CQVXmlAttribute(xmlDocPtr XMLDoc,xmlNodePtr "
          L"pNode,LPCTSTR strAttrName) Node Not found");
      return;
  }
  // xmlGetProp answers for exactly the attributes xmlHasProp finds; asking
  // this way spares a copy of the value.
  if (xmlHasProp(resolved, XmlChars(m_nameUtf8)) == nullptr) {
    Log()->LogError(
        L"CQVXmlAttribute::CQVXmlAttribute(xmlDocPtr XMLDoc,xmlNodePtr "
        L"pNode,LPCTSTR strAttrName) Attribute %s Not found",
        m_name.GetString());
    return;
  }
  m_node = resolved;
  m_isOK = TRUE;
  m_lastResult = S_OK;
}

CQVXmlAttribute::~CQVXmlAttribute() = default;

// Callers must return at once on false: m_node is null then, and m_lastResult already holds
// E_HANDLE.
bool CQVXmlAttribute::CheckValid(const wchar_t* operation) {
  if (m_isOK) return true;
  m_lastResult = E_HANDLE;
  Log()->LogError(L"CQVXmlAttribute::%s(...) Invalid CQVXmlAttribute",
                  operation);
  return false;
}

bool CQVXmlAttribute::ReadValue(std::wstring* value) {
  xmlChar* text = xmlGetProp(m_node, XmlChars(m_nameUtf8));
  if (text == nullptr) return false;
  *value = XmlFromUtf8(text);
  // xmlGetProp hands out a copy that the caller has to free; the wide text is made before that.
  xmlFree(text);
  return true;
}

HRESULT CQVXmlAttribute::WriteValue(const wchar_t* value,
                                    const wchar_t* operation) {
  const std::string text = XmlToUtf8(value);
  // An existing attribute keeps its place in the element and only its value changes, so remembered
  // positions stay good and no edit is noted.
  if (xmlSetProp(m_node, XmlChars(m_nameUtf8), XmlChars(text)) == nullptr) {
    Log()->LogError(
        L"CQVXmlAttribute::%s(...) xmlSetProp FAILED Name=%s Value=%s",
        operation, m_name.GetString(), value);
    return Result(E_FAIL);
  }
  return Result(S_OK);
}

// Null means an invalid object, a missing attribute or no memory; GetLastResult tells which:
// E_HANDLE, E_FAIL or E_OUTOFMEMORY. A returned string, even an empty one, belongs to the caller.
BSTR CQVXmlAttribute::GetStringValue() {
  if (!CheckValid(L"GetStringValue")) return nullptr;
  std::wstring value;
  if (!ReadValue(&value)) {
    Log()->LogError(
        L"CQVXmlAttribute::GetStringValue(...) xmlGetProp FAILED "
        L"AttrValue=NULL");
    Result(E_FAIL);
    return nullptr;
  }
  BSTR result = nullptr;
  Result(XmlMakeBstr(value, &result));
  return result;
}

LONG CQVXmlAttribute::GetLongValue() {
  if (!CheckValid(L"GetLongValue")) return 0;
  std::wstring value;
  if (!ReadValue(&value)) {
    Log()->LogError(
        L"CQVXmlAttribute::GetLongValue(...) xmlGetProp FAILED "
        L"AttrValue=NULL");
    Result(E_FAIL);
    return 0;
  }
  // Set for any value that could be read, so text without digits gives 0 with S_OK, while a failed
  // read gives 0 with E_FAIL.
  Result(S_OK);
  // LONG is 32 bits wide wherever the library runs; the C library's long
  // may be wider, so the value saturates at LONG's range as it would there.
  return static_cast<LONG>(LeadingNumber(value, INT32_MIN, INT32_MAX));
}

LONGLONG CQVXmlAttribute::GetLong64Value() {
  if (!CheckValid(L"GetLong64Value")) return 0;
  std::wstring value;
  if (!ReadValue(&value)) {
    Log()->LogError(
        L"CQVXmlAttribute::GetLong64Value(...) xmlGetProp FAILED "
        L"AttrValue=NULL Name=%s",
        m_name.GetString());
    Result(E_FAIL);
    return 0;
  }
  Result(S_OK);
  return LeadingNumber(value, LLONG_MIN, LLONG_MAX);
}

HRESULT CQVXmlAttribute::SetStringValue(LPCWSTR pstrValue) {
  if (!CheckValid(L"SetStringValue")) return E_HANDLE;
  if (pstrValue == nullptr) return Result(E_INVALIDARG);
  return WriteValue(pstrValue, L"SetStringValue");
}

HRESULT CQVXmlAttribute::SetLongValue(LONG lValue) {
  if (!CheckValid(L"SetLongValue")) return E_HANDLE;
  return WriteValue(std::to_wstring(lValue).c_str(), L"SetLongValue");
}

HRESULT CQVXmlAttribute::SetLong64Value(LONGLONG llValue) {
  if (!CheckValid(L"SetLong64Value")) return E_HANDLE;
  return WriteValue(std::to_wstring(llValue).c_str(), L"SetLong64Value");
}

BSTR CQVXmlAttribute::GetName() {
  if (!CheckValid(L"GetName")) return nullptr;
  BSTR result = nullptr;
  Result(XmlMakeBstr(m_name.str(), &result));
  return result;
}

// Renames by adding the value under the new name and then removing the old attribute, in this
// order so that a failed xmlSetProp leaves the old one in place. An attribute given a fresh name
// ends up last: a, b, c with a renamed to d becomes b, c, d.
HRESULT CQVXmlAttribute::SetName(LPCWSTR pstrNewName) {
  if (!CheckValid(L"SetName")) return E_HANDLE;
  if (pstrNewName == nullptr) return Result(E_INVALIDARG);
  std::wstring value;
  if (!ReadValue(&value)) {
    Log()->LogError(L"CQVXmlAttribute::SetName(...) xmlGetProp FAILED Name=%s",
                    m_name.GetString());
    return Result(E_FAIL);
  }
  // Setting the value under the same name and then removing the old name
  // would remove the attribute itself.
  if (m_name.Compare(pstrNewName) == 0) return Result(S_OK);
  const std::string name = XmlToUtf8(pstrNewName);
  if (name.empty() || xmlValidateName(XmlChars(name), 0) != 0) {
    Log()->LogError(
        L"CQVXmlAttribute::SetName(...) Invalid attribute name %s",
        pstrNewName);
    return Result(E_FAIL);
  }
  const std::string text = XmlToUtf8(value.c_str());
  if (xmlSetProp(m_node, XmlChars(name), XmlChars(text)) == nullptr) {
    Log()->LogError(
        L"CQVXmlAttribute::SetName(...) xmlSetProp FAILED Name=%s Value=%s",
        pstrNewName, value.c_str());
    return Result(E_FAIL);
  }
  xmlUnsetProp(m_node, XmlChars(m_nameUtf8));
  // The removal frees an attribute and shifts those behind it, so positions remembered by node
  // objects have to be dropped.
  XmlNoteDocumentEdit(m_doc);
  // Both forms of the name change together, after the removal, which still needed the old one.
  m_name = pstrNewName;
  m_nameUtf8 = name;
  return Result(S_OK);
}

// The object must come from new and is gone after this call.
void CQVXmlAttribute::Release() { delete this; }

HRESULT CQVXmlAttribute::GetLastResult() { return m_lastResult; }

}  // namespace qvlib
