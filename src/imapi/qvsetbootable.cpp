// SetBootable: the El Torito boot image of an on-the-fly image.
#include "imapi/qvmediafilesystem.h"

#include <shlwapi.h>

#include <zarazod/qvlog.h>

#include "imapi/qvhresultname.h"

namespace qvlib {
namespace {

const DWORD kAllContexts = 0x17;

}  // namespace

// Creates the boot options, opens the boot file as a stream, assigns it to the options and
// attaches these to the image. Build treats a failure here as the end of the whole image.
HRESULT SetBootable(IFileSystemImage* image, std::wstring BootPath) {
  CQVLog* log = CQVLog::GetInstance();
  IBootOptions* bootOptions = nullptr;
  IStream* bootStream = nullptr;
  HRESULT hr = S_OK;
  // Runs once; the loop exists so that `break` can lead every failure to the shared releases
  // below, with `hr` holding the cause.
  do {
    hr = CoCreateInstance(CLSID_BootOptions, nullptr, kAllContexts, IID_IBootOptions,
                          reinterpret_cast<void**>(&bootOptions));
    if (FAILED(hr) || bootOptions == nullptr) {
      if (SUCCEEDED(hr)) hr = E_POINTER;
      log->LogWarning(L"CoCreateInstance Failed- Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      break;
    }
    // The file is opened for reading and never created, so a wrong BootPath fails here.
    hr = SHCreateStreamOnFileEx(BootPath.c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                                FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &bootStream);
    if (FAILED(hr) || bootStream == nullptr) {
      if (SUCCEEDED(hr)) hr = E_POINTER;
      log->LogWarning(L"SHCreateStreamOnFileEx Failed- Error:0x%08x - \"%s\"", hr,
                      GetHResultName(hr).GetString());
      break;
    }
    hr = bootOptions->AssignBootImage(bootStream);
    if (FAILED(hr)) {
      log->LogWarning(L"IBootOptions->AssignBootImage Failed- Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      break;
    }
    hr = image->put_BootImageOptions(bootOptions);
    if (FAILED(hr)) {
      log->LogWarning(L"IFileSystemImage->put_BootImageOptions Failed- Error:0x%08x -\"%s\"",
                      hr, GetHResultName(hr).GetString());
      break;
    }
    // Folds other success codes, such as S_FALSE, into S_OK.
    hr = S_OK;
  } while (false);
  // The image keeps its own references on the options and their stream.
  if (bootStream != nullptr) bootStream->Release();
  // Null when creation failed, hence the test.
  if (bootOptions != nullptr) bootOptions->Release();
  return hr;
}

}  // namespace qvlib
