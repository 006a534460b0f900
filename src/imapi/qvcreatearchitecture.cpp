// CreateArchitecture: one source of a burn job placed in the image tree.
#include "imapi/qvmediafilesystem.h"

#include <imapi2fserror.h>

namespace qvlib {
namespace {

// A BSTR that goes with its scope.
class ScopedBstr {
 public:
  explicit ScopedBstr(const std::wstring& text)
      : bstr_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~ScopedBstr() { SysFreeString(bstr_); }
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  BSTR get() const { return bstr_; }

 private:
  BSTR bstr_;
};

// Makes `name` below `current` or finds it there; on success *next is the
// directory to go on in (a counted reference).
HRESULT EnterDirectory(IFileSystemImage* image, IFsiDirectoryItem* current,
                       const std::wstring& name, IFsiDirectoryItem** next) {
  *next = nullptr;
  ScopedBstr bstrName(name);
  if (bstrName.get() == nullptr) return E_OUTOFMEMORY;
  IFsiDirectoryItem* made = nullptr;
  HRESULT hr = image->CreateDirectoryItem(bstrName.get(), &made);
  if (FAILED(hr)) return hr;
  if (made == nullptr) return E_POINTER;
  hr = current->Add(made);
  if (SUCCEEDED(hr)) {
    *next = made;
    return hr;
  }
  made->Release();
  if (hr != IMAPI_E_DUP_NAME) return hr;

  // The directory is there already (an earlier source made it): go on in
  // that one.
  IFsiItem* existing = nullptr;
  hr = current->get_Item(bstrName.get(), &existing);
  if (FAILED(hr)) return hr;
  if (existing == nullptr) return E_POINTER;
  hr = existing->QueryInterface(IID_IFsiDirectoryItem, reinterpret_cast<void**>(next));
  existing->Release();
  // A file of that name stands where the directory should be.
  if (hr == E_NOINTERFACE) hr = IMAPI_E_NOT_DIR;
  return hr;
}

}  // namespace

HRESULT CreateArchitecture(IFsiDirectoryItem* rootItem, std::wstring destination,
                           std::wstring source, IFileSystemImage* image,
                           IStream* stream, bool isFile) {
  const size_t sourceSlash = source.rfind(L'\\');
  if (sourceSlash == std::wstring::npos || destination.find(L'\\') == std::wstring::npos) {
    return E_INVALIDARG;
  }
  if (rootItem == nullptr || image == nullptr || (isFile && stream == nullptr)) {
    return E_POINTER;
  }
  const std::wstring baseName = source.substr(sourceSlash + 1);

  std::wstring target = destination;
  if (target.back() != L'\\') target.push_back(L'\\');
  target += baseName;
  const size_t lastSlash = target.rfind(L'\\');

  IFsiDirectoryItem* current = rootItem;
  current->AddRef();
  HRESULT hr = S_OK;
  // The names between backslashes, the first one starting just after the
  // leading one.
  size_t start = 1;
  while (start <= lastSlash) {
    const size_t end = target.find(L'\\', start);
    IFsiDirectoryItem* next = nullptr;
    hr = EnterDirectory(image, current, target.substr(start, end - start), &next);
    current->Release();
    current = next;
    if (FAILED(hr)) break;
    start = end + 1;
  }

  if (SUCCEEDED(hr)) {
    ScopedBstr bstrPath(isFile ? baseName : source);
    if (bstrPath.get() == nullptr) {
      hr = E_OUTOFMEMORY;
    } else if (isFile) {
      hr = current->AddFile(bstrPath.get(), stream);
    } else {
      hr = current->AddTree(bstrPath.get(), VARIANT_TRUE);
    }
  }
  if (current != nullptr) current->Release();
  return hr;
}

}  // namespace qvlib
