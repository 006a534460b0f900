// CQVMsXmlAttribute: an attribute node of the DOM document behind
// IQVXmlAttribute.
#ifndef ZARAZOD_SRC_XML_QVMSXMLATTRIBUTE_H_
#define ZARAZOD_SRC_XML_QVMSXMLATTRIBUTE_H_

#include <windows.h>
#include <msxml2.h>

#include <zarazod/qvxml.h>

namespace qvlib {

// Reads and writes the node's value itself, so it follows the attribute
// even once the element dropped it. Nothing is logged; SetName is not
// offered (E_NOTIMPL); a string argument that cannot be read up to 260
// characters gives E_INVALIDARG.
class CQVMsXmlAttribute final : public IQVXmlAttribute {
 public:
  // Takes over the caller's reference to `node`.
  explicit CQVMsXmlAttribute(IXMLDOMNode* node);
  CQVMsXmlAttribute(const CQVMsXmlAttribute&) = delete;
  CQVMsXmlAttribute& operator=(const CQVMsXmlAttribute&) = delete;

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

  IXMLDOMNode* m_node;
  HRESULT m_lastResult;

 private:
  ~CQVMsXmlAttribute() override;

  HRESULT Result(HRESULT hr) { return m_lastResult = hr; }
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVMSXMLATTRIBUTE_H_
