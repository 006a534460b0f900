// MsftDiscFormat2Erase: the eraser over our recorders (disc_recorder.h).
//
// EraseMedia, in order: a recorder (E_IMAPI_RECORDER_REQUIRED), a client
// name (E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID), then the drive's answers:
// no medium (E_IMAPI_RECORDER_MEDIA_NO_MEDIA), another erase or write on
// the drive (E_IMAPI_ERASE_RECORDER_IN_USE), a medium that is not
// rewritable or that the drive does not write
// (E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE), the drive failing the erase
// (E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND). Progress goes to every sink
// of the DDiscFormat2EraseEvents connection point, at the start, as the
// drive reports it and at the end, on the erasing thread with no lock of
// ours held: Update(this, elapsed seconds, expected seconds in all; 0 until
// the drive has said how far it is). While EraseMedia runs the setters and
// a second EraseMedia answer E_IMAPI_ERASE_RECORDER_IN_USE.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_DISC_FORMAT_ERASE_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_DISC_FORMAT_ERASE_H_

#include <imapi2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <winapi/com_object.h>
#include <winapi/com_ptr.h>
#include <winapi/connection_point.h>
#include <winapi/optical/device.h>
#include <winapi/type_description.h>

namespace winapi {
namespace imapi2 {

class DiscFormatErase final : public DispatchImpl<IDiscFormat2Erase>,
                              public IConnectionPointContainer {
 public:
  DiscFormatErase();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  // IDiscFormat2: a recorder is supported when its drive writes a
  // rewritable kind; the current medium when it is such a kind.
  STDMETHODIMP IsRecorderSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) override;
  STDMETHODIMP IsCurrentMediaSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) override;
  STDMETHODIMP get_MediaPhysicallyBlank(VARIANT_BOOL* value) override;
  STDMETHODIMP get_MediaHeuristicallyBlank(VARIANT_BOOL* value) override;
  STDMETHODIMP get_SupportedMediaTypes(SAFEARRAY** value) override;

  // IDiscFormat2Erase. A recorder not of ours, or one whose drive writes no
  // rewritable kind: E_IMAPI_ERASE_RECORDER_NOT_SUPPORTED.
  STDMETHODIMP put_Recorder(IDiscRecorder2* value) override;
  STDMETHODIMP get_Recorder(IDiscRecorder2** value) override;
  STDMETHODIMP put_FullErase(VARIANT_BOOL value) override;
  STDMETHODIMP get_FullErase(VARIANT_BOOL* value) override;
  STDMETHODIMP get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) override;
  STDMETHODIMP put_ClientName(BSTR value) override;
  STDMETHODIMP get_ClientName(BSTR* value) override;
  STDMETHODIMP EraseMedia() override;

  HRESULT InvokeMember(const DispatchMember& member, WORD kind, VARIANT* args, UINT count,
                       VARIANT* result) override;

 private:
  ~DiscFormatErase();

  std::shared_ptr<optical::Device> Drive() const;
  // A medium present in the recorder's drive, or the failure in *hr.
  std::shared_ptr<optical::Device> MediumDrive(optical::MediumInfo* medium, HRESULT* hr) const;
  void Report(LONG elapsed, LONG expected);

  RefCount references_;
  ConnectionPoint events_;

  mutable std::mutex mutex_;
  ComPtr<IDiscRecorder2> recorder_;
  std::shared_ptr<optical::Device> drive_;
  std::wstring client_name_;
  bool full_erase_ = false;
  std::atomic<bool> erasing_{false};
};

}  // namespace imapi2
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_DISC_FORMAT_ERASE_H_
