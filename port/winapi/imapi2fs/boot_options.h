// BootOptions: the El Torito boot image of an image, with its platform and
// manufacturer. Private to imapi2fs/ (the creator is in
// winapi/imapi2fs_classes.h).
//
// AssignBootImage takes a stream whose size Stat gives and that is not
// empty (else IMAPI_E_BOOT_IMAGE_DATA; E_POINTER for none) and keeps it;
// the image reads it when its sectors are asked for. Emulation: none only
// (the others E_NOTIMPL, values outside the enumeration
// IMAPI_E_INVALID_PARAM). Manufacturer: up to 24 ASCII characters, as the
// catalogue's validation entry holds (else IMAPI_E_INVALID_PARAM).
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_BOOT_OPTIONS_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_BOOT_OPTIONS_H_

#include <imapi2fs.h>

#include <memory>
#include <mutex>
#include <string>

#include <iso9660/options.h>
#include <winapi/com_object.h>
#include <winapi/type_description.h>

#include "stream_source.h"

namespace winapi {
namespace imapi2fs {

using BootOptionsBase = ComObjectOn<DispatchImpl<IBootOptions>, IBootOptions,
                                    IID_IDispatch, IID_IBootOptions>;

class BootOptionsObject final : public BootOptionsBase {
 public:
  BootOptionsObject();

  // Ours, or null for any other object.
  static BootOptionsObject* FromInterface(IBootOptions* options);

  STDMETHODIMP get_BootImage(IStream** pVal) override;
  STDMETHODIMP get_Manufacturer(BSTR* pVal) override;
  STDMETHODIMP put_Manufacturer(BSTR newVal) override;
  STDMETHODIMP get_PlatformId(PlatformId* pVal) override;
  STDMETHODIMP put_PlatformId(PlatformId newVal) override;
  STDMETHODIMP get_Emulation(EmulationType* pVal) override;
  STDMETHODIMP put_Emulation(EmulationType newVal) override;
  STDMETHODIMP get_ImageSize(ULONG* pVal) override;
  STDMETHODIMP AssignBootImage(IStream* newVal) override;

  HRESULT InvokeMember(const DispatchMember& member, WORD kind, VARIANT* args, UINT count,
                       VARIANT* result) override;

  // The engine's boot options as they stand; false when no image was
  // assigned.
  bool EngineOptions(iso9660::BootOptions* out) const;

 private:
  ~BootOptionsObject() override = default;

  mutable std::mutex mutex_;
  std::shared_ptr<StreamSource> image_;
  std::wstring manufacturer_;
  PlatformId platform_ = PlatformX86;
};

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_BOOT_OPTIONS_H_
