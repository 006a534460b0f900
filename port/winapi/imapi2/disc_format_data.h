// MsftDiscFormat2Data: the data writer over our recorders (disc_recorder.h).
//
// Until put_Recorder gives it a recorder, the members that ask the drive
// answer E_IMAPI_RECORDER_REQUIRED; those about the medium answer
// E_IMAPI_RECORDER_MEDIA_NO_MEDIA when none is present. While Write runs,
// the setters answer E_IMAPI_DF2DATA_WRITE_IN_PROGRESS and a second Write
// does too.
//
// Write(stream), in order:
//  1. Checks: a stream (E_POINTER), a recorder (E_IMAPI_RECORDER_REQUIRED),
//     a client name (E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID), a stream
//     whose size Stat gives and that is not empty
//     (E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED); then the drive's own, mapped
//     as drive_results.h says: no medium, the busy fault
//     (E_IMAPI_RECORDER_MEDIA_BECOMING_READY: the caller tries again), a
//     medium the drive cannot write, one that is not blank unless it is
//     rewritable and ForceOverwrite is set, a stream larger than the free
//     sectors (E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA).
//  2. Progress to every sink of the DDiscFormat2DataEvents connection point
//     (Update(this, progress) through IDispatch::Invoke): validating media,
//     formatting (a blank medium of a kind rewritten in place), initializing
//     hardware, calibrating power, then writing data at least
//     every 1 % of the stream and at least once per second of the port
//     clock (the last report at 100 %), finalization and completed. Reports
//     come on the writing thread, with no lock of ours held, so a handler
//     may call any member, CancelWrite included.
//  3. The stream is read from its start in blocks and written at the
//     drive's speed; the drive keeps its tray shut meanwhile (EjectMedia
//     answers E_IMAPI_RECORDER_MEDIA_BUSY). CancelWrite, from a
//     handler or another thread, stops the write before the next block with
//     E_IMAPI_REQUEST_CANCELLED; a read that fails ends it with the read's
//     failure, a stream that ends before the size Stat gave with
//     E_IMAPI_LOSS_OF_STREAMING, the drive's fail_at fault with
//     E_IMAPI_LOSS_OF_STREAMING. After any of these the sectors that reached
//     the medium stay and it is left appendable (not blank), as a real
//     disc is after an interrupted session.
//  4. The medium is closed when ForceMediaToBeClosed is set, else left
//     appendable.
//
// A failed Write leaves the thread's error object (ISupportErrorInfo, for
// IDiscFormat2Data): the drive's own words for the failure as its
// description when it gave any, none otherwise. The other members leave
// the error object alone.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_DISC_FORMAT_DATA_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_DISC_FORMAT_DATA_H_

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

#include "data_event_args.h"

namespace winapi {
namespace imapi2 {

class DiscFormatData final : public DispatchImpl<IDiscFormat2Data>,
                             public IConnectionPointContainer,
                             public ISupportErrorInfo {
 public:
  DiscFormatData();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IConnectionPointContainer: the one point, DDiscFormat2DataEvents.
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  STDMETHODIMP FindConnectionPoint(REFIID riid,
                                   IConnectionPoint** ppCP) override;

  // S_OK for IDiscFormat2Data (see Write), S_FALSE for the others.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // IDiscFormat2. A recorder of another implementation, or one not
  // initialised, is not supported (VARIANT_FALSE).
  STDMETHODIMP IsRecorderSupported(IDiscRecorder2* recorder,
                                   VARIANT_BOOL* value) override;
  // VARIANT_FALSE (and S_OK) with no medium or one the drive cannot write.
  STDMETHODIMP IsCurrentMediaSupported(IDiscRecorder2* recorder,
                                       VARIANT_BOOL* value) override;
  STDMETHODIMP get_MediaPhysicallyBlank(VARIANT_BOOL* value) override;
  // The same answer: an emulated medium holds no leftovers to guess about.
  STDMETHODIMP get_MediaHeuristicallyBlank(VARIANT_BOOL* value) override;
  STDMETHODIMP get_SupportedMediaTypes(SAFEARRAY** value) override;

  // IDiscFormat2Data.
  // A null recorder, one of another implementation, one not initialised or
  // one whose drive writes no kind of medium:
  // E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED.
  STDMETHODIMP put_Recorder(IDiscRecorder2* value) override;
  STDMETHODIMP get_Recorder(IDiscRecorder2** value) override;
  STDMETHODIMP put_BufferUnderrunFreeDisabled(VARIANT_BOOL value) override;
  STDMETHODIMP get_BufferUnderrunFreeDisabled(VARIANT_BOOL* value) override;
  STDMETHODIMP put_PostgapAlreadyInImage(VARIANT_BOOL value) override;
  STDMETHODIMP get_PostgapAlreadyInImage(VARIANT_BOOL* value) override;
  // Blank, appendable or finalized, with overwrite-only for the kinds that
  // are rewritten in place; UNSUPPORTED_MEDIA for a kind the drive cannot
  // write.
  STDMETHODIMP get_CurrentMediaStatus(
      IMAPI_FORMAT2_DATA_MEDIA_STATE* value) override;
  // 0, or READ_ONLY_MEDIA for pressed kinds.
  STDMETHODIMP get_WriteProtectStatus(
      IMAPI_MEDIA_WRITE_PROTECT_STATE* value) override;
  STDMETHODIMP get_TotalSectorsOnMedia(LONG* value) override;
  // What a Write may use now: all of a blank medium or of a rewritable one
  // with ForceOverwrite, nothing of another written one.
  STDMETHODIMP get_FreeSectorsOnMedia(LONG* value) override;
  STDMETHODIMP get_NextWritableAddress(LONG* value) override;
  STDMETHODIMP get_StartAddressOfPreviousSession(LONG* value) override;
  STDMETHODIMP get_LastWrittenAddressOfPreviousSession(LONG* value) override;
  STDMETHODIMP put_ForceMediaToBeClosed(VARIANT_BOOL value) override;
  STDMETHODIMP get_ForceMediaToBeClosed(VARIANT_BOOL* value) override;
  STDMETHODIMP put_DisableConsumerDvdCompatibilityMode(
      VARIANT_BOOL value) override;
  STDMETHODIMP get_DisableConsumerDvdCompatibilityMode(
      VARIANT_BOOL* value) override;
  STDMETHODIMP get_CurrentPhysicalMediaType(
      IMAPI_MEDIA_PHYSICAL_TYPE* value) override;
  // A null, empty or malformed name (IsValidClientName):
  // E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID, and the name stays.
  STDMETHODIMP put_ClientName(BSTR value) override;
  STDMETHODIMP get_ClientName(BSTR* value) override;
  // Speeds are sectors per second: the drive's own (0 for unthrottled);
  // SetWriteSpeed is accepted and changes nothing.
  STDMETHODIMP get_RequestedWriteSpeed(LONG* value) override;
  STDMETHODIMP get_RequestedRotationTypeIsPureCAV(VARIANT_BOOL* value) override;
  STDMETHODIMP get_CurrentWriteSpeed(LONG* value) override;
  STDMETHODIMP get_CurrentRotationTypeIsPureCAV(VARIANT_BOOL* value) override;
  STDMETHODIMP get_SupportedWriteSpeeds(SAFEARRAY** supportedSpeeds) override;
  STDMETHODIMP get_SupportedWriteSpeedDescriptors(
      SAFEARRAY** supportedSpeedDescriptors) override;
  STDMETHODIMP put_ForceOverwrite(VARIANT_BOOL value) override;
  STDMETHODIMP get_ForceOverwrite(VARIANT_BOOL* value) override;
  // Multisession is not offered: an empty list.
  STDMETHODIMP get_MultisessionInterfaces(SAFEARRAY** value) override;
  STDMETHODIMP Write(IStream* data) override;
  // S_OK while a write runs (it stops before its next block),
  // E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS otherwise.
  STDMETHODIMP CancelWrite() override;
  STDMETHODIMP SetWriteSpeed(LONG RequestedSectorsPerSecond,
                             VARIANT_BOOL RotationTypeIsPureCAV) override;

  HRESULT InvokeMember(const DispatchMember& member, WORD kind, VARIANT* args,
                       UINT count, VARIANT* result) override;

 private:
  ~DiscFormatData();

  // The recorder's drive, or E_IMAPI_RECORDER_REQUIRED in *hr.
  std::shared_ptr<optical::Device> RecorderDrive(HRESULT* hr) const;
  // The drive with a medium present, or the failure in *hr
  // (E_IMAPI_RECORDER_LOCKED while another program writes to it).
  std::shared_ptr<optical::Device> MediumDrive(optical::MediumInfo* medium,
                                              HRESULT* hr) const;
  // E_IMAPI_DF2DATA_WRITE_IN_PROGRESS while Write runs.
  HRESULT CheckIdle() const;
  HRESULT SetFlag(bool* flag, VARIANT_BOOL value);
  HRESULT GetFlag(const bool& flag, VARIANT_BOOL* value) const;

  // Write's body (disc_format_data_write.cpp), with writing_ held; on a
  // failure, the drive's words for it are left in *words.
  HRESULT WriteStream(IStream* data, std::string* words);
  // One Update to every sink.
  void Report(const WriteProgress& progress);

  RefCount references_;
  ConnectionPoint events_;

  mutable std::mutex mutex_;
  ComPtr<IDiscRecorder2> recorder_;
  std::shared_ptr<optical::Device> drive_;
  std::wstring client_name_;
  bool buffer_underrun_free_disabled_ = false;
  bool postgap_already_in_image_ = false;
  bool force_media_to_be_closed_ = false;
  bool disable_consumer_dvd_compatibility_mode_ = false;
  bool force_overwrite_ = false;

  std::atomic<bool> writing_{false};
  std::atomic<bool> cancel_requested_{false};
};

// The physical type of a medium of this profile (IMAPI_MEDIA_TYPE_UNKNOWN
// for the kinds that are no optical disc).
IMAPI_MEDIA_PHYSICAL_TYPE PhysicalTypeOf(LONG profile);

}  // namespace imapi2
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_DISC_FORMAT_DATA_H_
