// MsftDiscRecorder2 over one device (winapi/optical/device.h): an emulated
// drive or one reached through libburn.
//
// Until InitializeDiscRecorder binds it to a drive, every other member
// answers E_UNEXPECTED (the drive-less object has nothing to report).
// Exclusive access is kept per drive for the whole process: while one
// recorder object holds it, another one's AcquireExclusiveAccess (without
// force), EjectMedia and CloseTray answer E_IMAPI_RECORDER_LOCKED, and its
// holder's name is the drive's ExclusiveAccessOwner. A holder that goes
// away gives it up.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_DISC_RECORDER_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_DISC_RECORDER_H_

#include <imapi2.h>

#include <memory>
#include <mutex>
#include <string>

#include <winapi/com_object.h>
#include <winapi/optical/device.h>
#include <winapi/type_description.h>

namespace winapi {
namespace imapi2 {

using RecorderObject = ComObjectOn<DispatchImpl<IDiscRecorder2>, IDiscRecorder2,
                                   IID_IDispatch, IID_IDiscRecorder2>;

class DiscRecorder final : public RecorderObject {
 public:
  DiscRecorder();

  // Our object behind an IDiscRecorder2, or NULL for another
  // implementation (the format object writes only through our drives).
  static DiscRecorder* FromInterface(IDiscRecorder2* recorder);
  // The bound drive, NULL before InitializeDiscRecorder.
  std::shared_ptr<optical::Device> drive() const;

  // E_IMAPI_RECORDER_MEDIA_BUSY while a write runs on the drive.
  STDMETHODIMP EjectMedia() override;
  STDMETHODIMP CloseTray() override;
  // An empty or malformed name: E_IMAPI_RECORDER_CLIENT_NAME_IS_NOT_VALID.
  STDMETHODIMP AcquireExclusiveAccess(VARIANT_BOOL force,
                                      BSTR clientName) override;
  // S_OK also when this object held nothing.
  STDMETHODIMP ReleaseExclusiveAccess() override;
  STDMETHODIMP DisableMcn() override;
  STDMETHODIMP EnableMcn() override;
  // E_INVALIDARG for a null, empty or unknown id; the drive's init_fails
  // fault gives E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE. A recorder
  // may be bound again to another drive.
  STDMETHODIMP InitializeDiscRecorder(BSTR recorderUniqueId) override;
  STDMETHODIMP get_ActiveDiscRecorder(BSTR* value) override;
  STDMETHODIMP get_VendorId(BSTR* value) override;
  STDMETHODIMP get_ProductId(BSTR* value) override;
  STDMETHODIMP get_ProductRevision(BSTR* value) override;
  // The drive letter's volume: "E:\".
  STDMETHODIMP get_VolumeName(BSTR* value) override;
  STDMETHODIMP get_VolumePathNames(SAFEARRAY** folders) override;
  STDMETHODIMP get_DeviceCanLoadMedia(VARIANT_BOOL* value) override;
  // The drive's place in the machine's letter order.
  STDMETHODIMP get_LegacyDeviceNumber(LONG* legacyDeviceNumber) override;
  // Feature and mode pages are a real drive's command-set details that an
  // emulated drive does not model: empty lists.
  STDMETHODIMP get_SupportedFeaturePages(SAFEARRAY** value) override;
  STDMETHODIMP get_CurrentFeaturePages(SAFEARRAY** value) override;
  STDMETHODIMP get_SupportedProfiles(SAFEARRAY** value) override;
  STDMETHODIMP get_CurrentProfiles(SAFEARRAY** value) override;
  STDMETHODIMP get_SupportedModePages(SAFEARRAY** value) override;
  // Empty when nobody holds exclusive access.
  STDMETHODIMP get_ExclusiveAccessOwner(BSTR* value) override;

  HRESULT InvokeMember(const DispatchMember& member, WORD kind, VARIANT* args,
                       UINT count, VARIANT* result) override;

 private:
  ~DiscRecorder() override;

  // The drive, or E_UNEXPECTED in *hr.
  std::shared_ptr<optical::Device> BoundDrive(HRESULT* hr) const;
  // E_IMAPI_RECORDER_LOCKED when another object holds exclusive access.
  HRESULT CheckNotLockedByOther(const optical::Device& drive) const;
  void GiveUpExclusiveAccess();

  mutable std::mutex mutex_;
  std::shared_ptr<optical::Device> drive_;
};

// Whether `name` may name a client: 1 to 63 characters, each a letter or a
// digit of ASCII, a blank, '.', '_', '-', '(' or ')' (the character set a
// drive's exclusive-access owner name is limited to).
bool IsValidClientName(const wchar_t* name);

}  // namespace imapi2
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_DISC_RECORDER_H_
