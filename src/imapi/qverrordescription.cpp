#include "imapi/qverrordescription.h"

namespace qvlib {

CQVString TakeErrorDescription(IUnknown* object, REFIID iid) {
  IErrorInfo* info = nullptr;
  const bool taken = GetErrorInfo(0, &info) == S_OK && info != nullptr;
  CQVString description;
  if (!taken || object == nullptr) {
    if (info != nullptr) info->Release();
    return description;
  }
  // An object that does not set the error object may have left someone
  // else's words there: they would describe another failure.
  ISupportErrorInfo* support = nullptr;
  const bool supported =
      SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo,
                                       reinterpret_cast<void**>(&support))) &&
      support != nullptr && support->InterfaceSupportsErrorInfo(iid) == S_OK;
  if (support != nullptr) support->Release();
  BSTR text = nullptr;
  if (supported && SUCCEEDED(info->GetDescription(&text)) && text != nullptr) {
    description = text;
  }
  SysFreeString(text);
  info->Release();
  return description;
}

CQVString DescriptionSuffix(const CQVString& description) {
  CQVString suffix;
  if (!description.IsEmpty()) suffix.Format(L" - \"%s\"", description.GetString());
  return suffix;
}

}  // namespace qvlib
