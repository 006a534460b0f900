// How an emulated drive's answers (winapi/optical/drive_result.h) become the
// result codes the disc recording interfaces document (imapi2error.h).
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_DRIVE_RESULTS_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_DRIVE_RESULTS_H_

#include <imapi2.h>

#include <winapi/optical/drive_result.h>

namespace winapi {
namespace imapi2 {

// S_OK for kOk. `io_error` is the Win32 code that comes with kIoError.
//   kInvalidDevice       E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE
//   kNoMedium            E_IMAPI_RECORDER_MEDIA_NO_MEDIA
//   kCannotLoad          HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)
//   kTrayLocked          E_IMAPI_RECORDER_MEDIA_BUSY (a write holds it)
//   kBecomingReady       E_IMAPI_RECORDER_MEDIA_BECOMING_READY
//   kMediumIncompatible  E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED
//   kMediumNotBlank      E_IMAPI_DF2DATA_MEDIA_NOT_BLANK
//   kTooLarge            E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA
//   kWriteFailed         E_IMAPI_LOSS_OF_STREAMING
//   kReadFailed          HRESULT_FROM_WIN32(ERROR_CRC)
//   kOutOfRange          E_INVALIDARG
//   kSessionActive       E_IMAPI_DF2DATA_WRITE_IN_PROGRESS
//   kSessionEnded        E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS
//   kInvalidArgument     E_INVALIDARG
//   kIoError             HRESULT_FROM_WIN32(io_error), E_FAIL without one
//   kInUseByOther        E_IMAPI_RECORDER_LOCKED
HRESULT FromDriveResult(optical::DriveResult result, DWORD io_error = 0);

}  // namespace imapi2
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_DRIVE_RESULTS_H_
