// CreateMediaFileSystem: the in-memory image of a burn job's file set.
#include "imapi/qvmediafilesystem.h"

#include <imapi2fserror.h>
#include <shlwapi.h>

#include <exception>
#include <new>

#include <zarazod/qvlog.h>

#include <kit/directory_tree.h>
#include <kit/source_folder.h>

#include "imapi/qvhresultname.h"

#include <kit/directory_tree.h>
#include <kit/source_folder.h>

namespace qvlib {
namespace {

const DWORD kAllContexts = 0x17;
// Counted in characters, with the terminating null included. GetDateFormatW returns 0 when the
// text does not fit, and LocalShortDate then yields an empty string.
const int kDateChars = 260;

// Today's date in the user's short format, read the way a burn dates its
// disc: the system time (UTC) turned local through its file-time form.
std::wstring LocalShortDate() {
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  FILETIME utcFile;
  FILETIME localFile;
  SYSTEMTIME local;
  // The three conversions run left to right and stop at the first failure, since each one reads
  // what the previous one wrote. The day can differ from the UTC day: at two hours ahead of UTC,
  // 23:30 on 4 May becomes 01:30 on 5 May, and the 5th is what gets formatted.
  if (!SystemTimeToFileTime(&utc, &utcFile) ||
      !FileTimeToLocalFileTime(&utcFile, &localFile) ||
      !FileTimeToSystemTime(&localFile, &local)) {
    return std::wstring();
  }
  wchar_t buffer[kDateChars] = {};
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, buffer,
                     kDateChars) == 0) {
    return std::wstring();
  }
  return buffer;
}

// The thread's last error as a failure; a read that failed without
// saying why is still a failure.
HRESULT LastErrorFailure() {
  // Has to run straight after the failed call: another API call in between, even one made by
  // logging, may overwrite the thread's last error.
  const DWORD error = GetLastError();
  // HRESULT_FROM_WIN32(0) is S_OK, which would turn a failure into a success, hence E_FAIL for
  // that case. ERROR_FILE_NOT_FOUND (2) becomes 0x80070002.
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Everything the build holds; released together on every way out.
struct BuildObjects {
  // Each pointer owns one reference once it is set and stays null until its step of the build is
  // reached. The struct must not be copied, or the same references would be released twice.
  IFileSystemImage* image = nullptr;
  IFsiDirectoryItem* rootItem = nullptr;
  IFileSystemImageResult* imageResult = nullptr;

  // Releases in the reverse order of acquisition. The null tests cover a build that stopped early,
  // and the destructor also runs when an exception unwinds Build.
  ~BuildObjects() {
    if (imageResult != nullptr) imageResult->Release();
    if (rootItem != nullptr) rootItem->Release();
    if (image != nullptr) image->Release();
  }
};

// Configures the image, adds the sources one by one, then turns the result into a stream; the
// first failure that matters returns at once and leaves the cleanup to BuildObjects. Expects a
// non-null ppDataStream, which CreateMediaFileSystem has checked and cleared. Strings and vectors
// in here can throw, so it is called inside that function's try block. The volume name is taken by
// value because an empty one is replaced locally.
HRESULT Build(const std::vector<std::wstring>& sources,
              const std::vector<std::wstring>& destinations, const std::wstring& BootPath,
              IStream** ppDataStream, std::wstring strVolumeName) {
  CQVLog* log = CQVLog::GetInstance();
  BuildObjects objects;

  log->LogInfo(L"CoCreateInstance(CLSID_MsftFileSystemImage..)");
  HRESULT hr = CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, kAllContexts,
                                IID_IFileSystemImage,
                                reinterpret_cast<void**>(&objects.image));
  // A success code with a null pointer is turned into E_POINTER, so that the caller's FAILED test
  // sees it. The same pattern guards the root item, the file streams and the result image below.
  if (FAILED(hr) || objects.image == nullptr) {
    if (SUCCEEDED(hr)) hr = E_POINTER;
    log->LogWarning(L"CoCreateInstance Failed- Error:0x%08x -\"%s\"", hr,
                    GetHResultName(hr).GetString());
    return hr;
  }
  // A plain alias without a reference of its own; BuildObjects does the release.
  IFileSystemImage* image = objects.image;

  log->LogInfo(L"image->put_FileSystemsToCreate(FsiFileSystemJoliet|FsiFileSystemISO9660");
  hr = image->put_FileSystemsToCreate(
      static_cast<FsiFileSystems>(FsiFileSystemISO9660 | FsiFileSystemJoliet));
  if (FAILED(hr)) {
    log->LogWarning(L"IFileSystemImage->put_FileSystemsToCreate Failed- Error:0x%08x -\"%s\"",
                    hr, GetHResultName(hr).GetString());
    return hr;
  }

  log->LogInfo(L"get_FileSystemsSupported(&supportedFileSystems)");
  FsiFileSystems supportedFileSystems = FsiFileSystemNone;
  // The two queries here serve the log alone. Their result goes into `query` rather than `hr`, so
  // a failed query is logged and the build goes on.
  HRESULT query = image->get_FileSystemsSupported(&supportedFileSystems);
  if (SUCCEEDED(query)) {
    log->LogInfo(L"Supported file systems: %d\n", static_cast<int>(supportedFileSystems));
  } else {
    log->LogError(L"get_FileSystemsSupported failed : 0x%x", query);
  }
  log->LogInfo(L"image->get_FileSystemsToCreate(&createdFileSystems);");
  FsiFileSystems createdFileSystems = FsiFileSystemNone;
  query = image->get_FileSystemsToCreate(&createdFileSystems);
  if (SUCCEEDED(query)) {
    log->LogInfo(L"Created file system: %d\n", static_cast<int>(createdFileSystems));
  } else {
    log->LogError(L"get_FileSystemsToCreate failed : 0x%x", query);
  }

  log->LogInfo(L"image->put_FreeMediaBlock(s0);");
  // Zero switches off IMAPI2FS's capacity check, so the image may grow beyond the size of a CD.
  // Nothing in this build compares the image with the space on the medium.
  hr = image->put_FreeMediaBlocks(0);
  if (FAILED(hr)) {
    log->LogWarning(L"IFileSystemImage->put_FreeMediaBlocks Failed- Error:0x%08x -\"%s\"", hr,
                    GetHResultName(hr).GetString());
    return hr;
  }

  log->LogInfo(L"strVolumeName: %s", strVolumeName.c_str());
  if (strVolumeName.empty()) {
    strVolumeName = LocalShortDate();
    log->LogInfo(L"created strVolumeName: %s", strVolumeName.c_str());
  }

  log->LogInfo(L"image->put_VolumeName(bstrVolume);");
  BSTR bstrVolume =
      SysAllocStringLen(strVolumeName.data(), static_cast<UINT>(strVolumeName.size()));
  // An empty name still gives a valid zero-length BSTR, so null here means that memory ran out.
  if (bstrVolume == nullptr) return E_OUTOFMEMORY;
  hr = image->put_VolumeName(bstrVolume);
  // Freed before the result is tested, so that the success and the failure path both give the
  // string back.
  SysFreeString(bstrVolume);
  if (FAILED(hr)) {
    log->LogWarning(L"IFileSystemImage->put_VolumeName Failed- Error:0x%08x -\"%s\"", hr,
                    GetHResultName(hr).GetString());
    return hr;
  }

  if (!BootPath.empty()) {
    log->LogInfo(L"qvlib::SetBootable(image, BootPath);");
    hr = SetBootable(image, BootPath);
    if (FAILED(hr)) {
      log->LogWarning(L"SetBootable Failed- Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      return hr;
    }
  }

  log->LogInfo(L"image->get_Root(&rootItem);");
  hr = image->get_Root(&objects.rootItem);
  if (FAILED(hr) || objects.rootItem == nullptr) {
    if (SUCCEEDED(hr)) hr = E_POINTER;
    log->LogWarning(L"IFileSystemImage->get_Root Failed- Error:0x%08x -\"%s\"", hr,
                    GetHResultName(hr).GetString());
    return hr;
  }

  const size_t itemCount = sources.size();
  log->LogInfo(L"loop on every files");
  log->LogVariable(L"\"static_cast<int>(itemCount)\"", static_cast<int>(itemCount), 0, 0);
  // The source list sets the count: surplus destinations are ignored. With three sources and two
  // destinations, the source at index 2 gets an empty destination, which has no backslash and so
  // breaks the precondition that CreateArchitecture documents.
  for (size_t i = 0; i < itemCount; ++i) {
    const std::wstring& fileName = sources[i];
    // A missing destination is the caller's fault; it must not read past
    // the list.
    const std::wstring destination = i < destinations.size() ? destinations[i] : std::wstring();

    // What the burn's source walk left out (and named) never reaches the
    // file system image: opening a FIFO would wait for a writer, and a
    // link to nothing has no data.
    std::vector<SourceFolderEntry> examined;
    // One path goes in at a time, so its verdict, if there is one, is element 0.
    ExamineSourceEntries({fileName}, &examined);
    // DT_SKIP_UNREADABLE is deliberately let through: the attribute read below then meets the same
    // source and, if it fails, ends the build with a real error code. Other skip reasons drop just
    // this source and leave the build running.
    if (examined.size() == 1 && examined[0].skip != 0 && examined[0].skip != DT_SKIP_UNREADABLE) {
      log->LogInfo(L"%s left out: %s", fileName.c_str(), DirectoryTreeSkipText(examined[0].skip));
      continue;
    }

    log->LogInfo(L"::GetFileAttributes(fileName.c_str());");
    const DWORD attributes = GetFileAttributesW(fileName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // Fetched before the warning is logged, because logging could change the last error.
      hr = LastErrorFailure();
      log->LogWarning(L"GetFileAttributes Failed- Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      return hr;
    }

    // A directory needs no stream, as CreateArchitecture is given its path and adds the contents
    // itself. A file is opened here and handed over as a stream.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      log->LogInfo(L"CreateArchitecture(");
      hr = CreateArchitecture(objects.rootItem, destination, fileName, image, nullptr, false);
    } else {
      log->LogInfo(L"::SHCreateStreamOnFileEx(fileName.c_str(), ");
      IStream* fileStream = nullptr;
      // FALSE means that a missing file is an error and is not created. Sharing denies nothing, so
      // other programs can keep using the file while the image refers to it.
      hr = SHCreateStreamOnFileEx(fileName.c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                                  FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &fileStream);
      if (fileStream == nullptr) {
        if (SUCCEEDED(hr)) hr = E_POINTER;
        log->LogWarning(L"SHCreateStreamOnFileEx Failed- Error:0x%08x - \"%s\"", hr,
                        GetHResultName(hr).GetString());
        return hr;
      }
      log->LogInfo(L"qvlib::CreateArchitecture");
      hr = CreateArchitecture(objects.rootItem, destination, fileName, image, fileStream, true);
      // The image holds its own reference while it needs the file.
      fileStream->Release();
    }
    // A duplicate name is a failure code but does not stop the loop. It cannot leak into the final
    // result either, even from the last source, because CreateResultImage overwrites `hr`.
    if (FAILED(hr) && hr != IMAPI_E_DUP_NAME) {
      log->LogWarning(L"CreateArchitecture Failed");
      return hr;
    }
  }

  log->LogInfo(L"image->CreateResultImage(&imageResult);");
  hr = image->CreateResultImage(&objects.imageResult);
  if (FAILED(hr) || objects.imageResult == nullptr) {
    if (SUCCEEDED(hr)) hr = E_POINTER;
    log->LogWarning(L"IFileSystemImage->CreateResultImage Failed- Error:0x%08x -\"%s\"", hr,
                    GetHResultName(hr).GetString());
    return hr;
  }

  log->LogInfo(L"imageResult->get_ImageStream(ppDataStream);");
  // The caller receives its own reference on the stream, separate from those held in BuildObjects.
  hr = objects.imageResult->get_ImageStream(ppDataStream);
  if (FAILED(hr)) {
    log->LogWarning(L"IFileSystemImageResult->get_ImageStream Failed- Error:0x%08x -\"%s\"",
                    hr, GetHResultName(hr).GetString());
    return hr;
  }
  // The stream keeps what it needs of the image; the rest goes now.
  log->LogInfo(L"CreateMediaFileSystem end");
  // The destructor of `objects` runs on this return and drops the result image, the root item and
  // the image, in that order.
  return hr;
}

}  // namespace

// The exception boundary around Build: callers get an HRESULT where the build throws a standard
// exception.
HRESULT CreateMediaFileSystem(std::vector<std::wstring> sources,
                              std::vector<std::wstring> destinations, std::wstring BootPath,
                              IStream** ppDataStream, std::wstring strVolumeName) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"CQVIMAPIWriter : CreateMediaFileSystem");
  log->LogInfo(L"CreateMediaFileSystem start");
  if (ppDataStream == nullptr) return E_POINTER;
  *ppDataStream = nullptr;
  // std::bad_alloc derives from std::exception, so its handler must come first, or running out of
  // memory would be reported as E_FAIL.
  try {
    const HRESULT hr = Build(sources, destinations, BootPath, ppDataStream, strVolumeName);
    // Keeps the rule that a failed call leaves no stream behind: the caller need not release
    // anything unless the result is a success.
    if (FAILED(hr) && *ppDataStream != nullptr) {
      (*ppDataStream)->Release();
      *ppDataStream = nullptr;
    }
    return hr;
  } catch (const std::bad_alloc&) {
    log->LogError(L"CreateMediaFileSystem out of memory");
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    log->LogError(L"CreateMediaFileSystem exception");
    return E_FAIL;
  }
}

}  // namespace qvlib
