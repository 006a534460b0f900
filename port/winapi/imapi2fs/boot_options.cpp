/*
 * Keeps one boot image and its settings behind the COM interface, and passes them on to the image
 * engine. Setters check a value before they take the mutex and store it, so a refused call leaves
 * the old value standing. AssignBootImage wraps the caller's stream in a source that the getters
 * and EngineOptions then share. EngineOptions is the way out to the layout: it copies the settings
 * into the engine's structure, once an image is there.
 */
#include "boot_options.h"

#include <imapi2fserror.h>

#include <new>

#include <winapi/imapi2fs_classes.h>

namespace winapi {
namespace imapi2fs {
namespace {

// The validation entry's id string.
constexpr size_t kManufacturerChars = 24;

// The description lists no members (null table, count 0), in step with InvokeMember, which finds
// none.
const TypeDescription kBootDescription(IID_IBootOptions, L"IBootOptions", nullptr, 0);

}  // namespace

BootOptionsObject::BootOptionsObject() : BootOptionsBase(kBootDescription) {}

// A null pointer gives null too. No reference is added, so the result is good only while the
// caller's own reference lasts.
BootOptionsObject* BootOptionsObject::FromInterface(IBootOptions* options) {
  return dynamic_cast<BootOptionsObject*>(options);
}

STDMETHODIMP BootOptionsObject::get_BootImage(IStream** pVal) {
  if (pVal == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  *pVal = image_ ? image_->stream() : nullptr;
  // The caller gets its own reference, taken under the lock so that AssignBootImage on another
  // thread cannot drop the stream in between. Without an image the answer is null and S_OK.
  if (*pVal != nullptr) (*pVal)->AddRef();
  return S_OK;
}

STDMETHODIMP BootOptionsObject::get_Manufacturer(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  *pVal = SysAllocStringLen(manufacturer_.data(), static_cast<UINT>(manufacturer_.size()));
  return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP BootOptionsObject::put_Manufacturer(BSTR newVal) {
  // A null BSTR counts as the empty string and so clears the name.
  const std::wstring text = newVal != nullptr ? newVal : L"";
  if (text.size() > kManufacturerChars) return IMAPI_E_INVALID_PARAM;
  // Printable ASCII only: EngineOptions narrows each wchar_t to one char, which loses nothing in
  // this range.
  for (wchar_t c : text) {
    if (c < 0x20 || c > 0x7E) return IMAPI_E_INVALID_PARAM;
  }
  std::lock_guard<std::mutex> hold(mutex_);
  manufacturer_ = text;
  return S_OK;
}

STDMETHODIMP BootOptionsObject::get_PlatformId(PlatformId* pVal) {
  if (pVal == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  *pVal = platform_;
  return S_OK;
}

STDMETHODIMP BootOptionsObject::put_PlatformId(PlatformId newVal) {
  switch (newVal) {
    case PlatformX86:
    case PlatformPowerPC:
    case PlatformMac:
    case PlatformEFI:
      break;
    default:
      return IMAPI_E_INVALID_PARAM;
  }
  std::lock_guard<std::mutex> hold(mutex_);
  platform_ = newVal;
  return S_OK;
}

STDMETHODIMP BootOptionsObject::get_Emulation(EmulationType* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = EmulationNone;
  return S_OK;
}

STDMETHODIMP BootOptionsObject::put_Emulation(EmulationType newVal) {
  switch (newVal) {
    case EmulationNone:
      return S_OK;
    case Emulation12MFloppy:
    case Emulation144MFloppy:
    case Emulation288MFloppy:
    case EmulationHardDisk:
      return E_NOTIMPL;
    default:
      return IMAPI_E_INVALID_PARAM;
  }
}

STDMETHODIMP BootOptionsObject::get_ImageSize(ULONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  // The source counts in 64 bits, the property in 32. A size of 0x100000000 is given as
  // 0xFFFFFFFF; a plain cast would make it 0.
  const uint64_t size = image_ ? image_->size() : 0;
  *pVal = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(size);
  return S_OK;
}

STDMETHODIMP BootOptionsObject::AssignBootImage(IStream* newVal) {
  if (newVal == nullptr) return E_POINTER;
  HRESULT hr;
  std::shared_ptr<StreamSource> image = StreamSource::Create(newVal, &hr);
  // The earlier image stays in place on failure, as image_ is replaced only after this test.
  if (!image || image->size() == 0) return IMAPI_E_BOOT_IMAGE_DATA;
  std::lock_guard<std::mutex> hold(mutex_);
  image_ = std::move(image);
  return S_OK;
}

HRESULT BootOptionsObject::InvokeMember(const DispatchMember&, WORD, VARIANT*, UINT,
                                        VARIANT*) {
  return DISP_E_MEMBERNOTFOUND;
}

bool BootOptionsObject::EngineOptions(iso9660::BootOptions* out) const {
  std::lock_guard<std::mutex> hold(mutex_);
  // Nothing in *out is touched in this case, so the engine's defaults stand.
  if (!image_) return false;
  out->enabled = true;
  // The source is shared, not copied: a later AssignBootImage replaces image_ here but leaves a
  // finished layout with the source it was given.
  out->image = image_;
  out->platform_id = static_cast<uint8_t>(platform_);
  out->id_string.assign(manufacturer_.begin(), manufacturer_.end());
  return true;
}

}  // namespace imapi2fs

HRESULT CreateBootOptions(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return HandOut(new (std::nothrow) imapi2fs::BootOptionsObject(), riid, ppv);
}

}  // namespace winapi
