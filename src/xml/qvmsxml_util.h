// What the DOM-backed document, nodes and attributes share.
#ifndef ZARAZOD_SRC_XML_QVMSXML_UTIL_H_
#define ZARAZOD_SRC_XML_QVMSXML_UTIL_H_

#include <windows.h>
#include <oleauto.h>

namespace qvlib {

// A DOM answer as the document layer gives it on: "nothing found" or
// "nothing loaded" is a failure here.
inline HRESULT MsXmlResult(HRESULT hr) { return hr == S_FALSE ? E_FAIL : hr; }

// Whether a caller's text cannot be read up to a path's length.
inline bool MsXmlBadText(LPCWSTR text) {
  return IsBadStringPtrW(text, MAX_PATH) != FALSE;
}

// Holds a BSTR made from a caller's text for one DOM call.
class MsXmlBstr {
 public:
  explicit MsXmlBstr(LPCWSTR text) : bstr_(SysAllocString(text)) {}
  MsXmlBstr(const MsXmlBstr&) = delete;
  MsXmlBstr& operator=(const MsXmlBstr&) = delete;
  ~MsXmlBstr() { SysFreeString(bstr_); }

  BSTR get() const { return bstr_; }
  // False when the text was not null and could not be copied.
  bool ok(LPCWSTR text) const { return text == nullptr || bstr_ != nullptr; }

 private:
  BSTR bstr_;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVMSXML_UTIL_H_
