/*
 * Translates a drive's outcome into the HRESULT that a disc recording caller receives. The mapping
 * keeps no state: one switch picks the code, and the second argument matters for the I/O failure
 * case alone.
 */
#include "drive_results.h"

namespace winapi {
namespace imapi2 {

HRESULT FromDriveResult(optical::DriveResult result, DWORD io_error) {
  using optical::DriveResult;
  switch (result) {
    case DriveResult::kOk:
      return S_OK;
    case DriveResult::kInvalidDevice:
      return E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE;
    case DriveResult::kNoMedium:
      return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    case DriveResult::kCannotLoad:
      return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    case DriveResult::kTrayLocked:
      return E_IMAPI_RECORDER_MEDIA_BUSY;
    case DriveResult::kBecomingReady:
      return E_IMAPI_RECORDER_MEDIA_BECOMING_READY;
    case DriveResult::kMediumIncompatible:
      return E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
    case DriveResult::kMediumNotBlank:
      return E_IMAPI_DF2DATA_MEDIA_NOT_BLANK;
    case DriveResult::kTooLarge:
      return E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA;
    case DriveResult::kWriteFailed:
      return E_IMAPI_LOSS_OF_STREAMING;
    case DriveResult::kReadFailed:
      return HRESULT_FROM_WIN32(ERROR_CRC);
    case DriveResult::kOutOfRange:
    case DriveResult::kInvalidArgument:
      return E_INVALIDARG;
    case DriveResult::kSessionActive:
      return E_IMAPI_DF2DATA_WRITE_IN_PROGRESS;
    case DriveResult::kSessionEnded:
      return E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS;
    case DriveResult::kIoError:
      // HRESULT_FROM_WIN32(0) is 0, which equals S_OK, so an I/O failure that arrives without a
      // Win32 code must become E_FAIL or the caller would take it for success.
      return io_error != 0 ? HRESULT_FROM_WIN32(io_error) : E_FAIL;
    case DriveResult::kInUseByOther:
      return E_IMAPI_RECORDER_LOCKED;
  }
  // Reached when the value matches no enumerator above. Leaving out a default label lets the
  // compiler warn when a new enumerator has no case.
  return E_FAIL;
}

}  // namespace imapi2
}  // namespace winapi
