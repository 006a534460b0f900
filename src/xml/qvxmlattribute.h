// CQVXmlAttribute: an attribute of a libxml2 element behind IQVXmlAttribute.
#ifndef ZARAZOD_SRC_XML_QVXMLATTRIBUTE_H_
#define ZARAZOD_SRC_XML_QVXMLATTRIBUTE_H_

#include <windows.h>

#include <libxml/tree.h>

#include <string>

#include <zarazod/qvstring.h>
#include <zarazod/qvxml.h>

namespace qvlib {

// Keeps only the element and the attribute's name: every read or write asks
// the library again, so the object always sees the current value. It is
// valid only if the element, found again through its path, has an
// attribute of that name when the object is made; otherwise every
// operation fails with E_HANDLE and logs that.
class CQVXmlAttribute final : public IQVXmlAttribute {
 public:
  CQVXmlAttribute(xmlDocPtr doc, xmlNodePtr element, LPCWSTR strAttrName);
  CQVXmlAttribute(const CQVXmlAttribute&) = delete;
  CQVXmlAttribute& operator=(const CQVXmlAttribute&) = delete;

  BOOL isOK() const { return m_isOK; }

  BSTR GetStringValue() override;
  LONG GetLongValue() override;
  LONGLONG GetLong64Value() override;
  HRESULT SetStringValue(LPCWSTR pstrValue) override;
  HRESULT SetLongValue(LONG lValue) override;
  HRESULT SetLong64Value(LONGLONG llValue) override;
  BSTR GetName() override;
  HRESULT SetName(LPCWSTR pstrNewName) override;
  void Release() override;
  HRESULT GetLastResult() override;

 private:
  ~CQVXmlAttribute() override;

  bool CheckValid(const wchar_t* operation);
  HRESULT Result(HRESULT hr) { return m_lastResult = hr; }
  // The value as wide text; false when the element has no such attribute.
  bool ReadValue(std::wstring* value);
  // Sets the value; `operation` names the caller in the failure line.
  HRESULT WriteValue(const wchar_t* value, const wchar_t* operation);

 public:
  BOOL m_isOK;
  HRESULT m_lastResult;
  xmlDocPtr m_doc;
  xmlNodePtr m_root;
  xmlNodePtr m_node;
  CQVString m_name;

 private:
  std::string m_nameUtf8;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVXMLATTRIBUTE_H_
