#include "xml/qvmsxmlattribute.h"

#include <cstdint>
#include <cwchar>
#include <string>

#include "xml/qvmsxml_util.h"

namespace qvlib {

CQVMsXmlAttribute::CQVMsXmlAttribute(IXMLDOMNode* node)
    : m_node(node), m_lastResult(S_OK) {}

CQVMsXmlAttribute::~CQVMsXmlAttribute() {
  if (m_node != nullptr) m_node->Release();
}

void CQVMsXmlAttribute::Release() { delete this; }

HRESULT CQVMsXmlAttribute::GetLastResult() { return m_lastResult; }

BSTR CQVMsXmlAttribute::GetStringValue() {
  if (m_node == nullptr) {
    Result(E_NOINTERFACE);
    return nullptr;
  }
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = MsXmlResult(m_node->get_nodeValue(&value));
  if (FAILED(hr) || value.vt != VT_BSTR) {
    VariantClear(&value);
    Result(FAILED(hr) ? hr : E_FAIL);
    return nullptr;
  }
  Result(S_OK);
  return value.bstrVal;  // handed over: the variant is not cleared
}

LONG CQVMsXmlAttribute::GetLongValue() {
  BSTR value = GetStringValue();
  if (value == nullptr) return 0;
  // LONG is 32 bits wide wherever the library runs; the C library's long
  // may be wider, so the value saturates at LONG's range as it would there.
  long number = std::wcstol(value, nullptr, 10);
  SysFreeString(value);
  if (number > INT32_MAX) number = INT32_MAX;
  if (number < INT32_MIN) number = INT32_MIN;
  return static_cast<LONG>(number);
}

LONGLONG CQVMsXmlAttribute::GetLong64Value() {
  BSTR value = GetStringValue();
  if (value == nullptr) return 0;
  const LONGLONG number = std::wcstoll(value, nullptr, 10);
  SysFreeString(value);
  return number;
}

HRESULT CQVMsXmlAttribute::SetStringValue(LPCWSTR pstrValue) {
  if (m_node == nullptr) return Result(E_NOINTERFACE);
  if (MsXmlBadText(pstrValue)) return Result(E_INVALIDARG);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(pstrValue);
  if (value.bstrVal == nullptr) return Result(E_OUTOFMEMORY);
  const HRESULT hr = MsXmlResult(m_node->put_nodeValue(value));
  VariantClear(&value);
  return Result(hr);
}

HRESULT CQVMsXmlAttribute::SetLongValue(LONG lValue) {
  // The text "%d" makes of the value.
  return SetStringValue(std::to_wstring(lValue).c_str());
}

HRESULT CQVMsXmlAttribute::SetLong64Value(LONGLONG llValue) {
  // The text "%I64d" makes of the value.
  return SetStringValue(std::to_wstring(llValue).c_str());
}

BSTR CQVMsXmlAttribute::GetName() {
  if (m_node == nullptr) {
    Result(E_NOINTERFACE);
    return nullptr;
  }
  BSTR name = nullptr;
  Result(MsXmlResult(m_node->get_nodeName(&name)));
  return name;
}

HRESULT CQVMsXmlAttribute::SetName(LPCWSTR /*pstrNewName*/) {
  return Result(E_NOTIMPL);
}

}  // namespace qvlib
