// IQVIso: the image builder as the burn job sees it, and its factory.
//
// A builder turns pairs of (file or folder on disk, folder inside the image)
// into one ISO 9660 image file with a Joliet tree, bootable by El Torito when
// a boot file is given. It reports progress and messages through a plain
// function supplied by its creator, runs every call in the caller's thread,
// and may be aborted from any other thread. One build at a time per process:
// the mastering kit underneath keeps one event receiver and one abort event.
#ifndef ZARAZOD_SRC_ISO_QVISO_H_
#define ZARAZOD_SRC_ISO_QVISO_H_

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace qviso {

// (input path on disk, folder inside the image, absolute with "\" first).
typedef std::pair<std::wstring, std::wstring> QVIsoPathPair;
typedef std::vector<QVIsoPathPair> QVIsoPathPairs;

// Event types of the user callback.
constexpr int ISO_EVENT_PROGRESS = 0;  // first: sectors written, second: all
constexpr int ISO_EVENT_MESSAGE = 1;   // first: const wchar_t*, second: length

// The callback, of the same type as the writer's relay: (type, first,
// second, context). Non-zero goes on, 0 asks the build to stop. `first`
// carries a text address for ISO_EVENT_MESSAGE, so it is pointer-sized; the
// text is valid only during the call. The context comes back as the creator
// gave it.
typedef int(CALLBACK* LPQVISOCALLBACK)(int nType, LONG_PTR nFirst, LONG nSecond,
                                       void* lpUserContext);

// An input file of 4 GiB or more: ISO 9660 records a file's size in 32 bits.
constexpr HRESULT ISO_E_FILE_TOO_LARGE = static_cast<HRESULT>(0x80040FA0L);

class IQVIso {
 public:
  virtual ~IQVIso() {}
  // Builds from the pairs collected by AddPath. E_FAIL for none; E_ABORT
  // after an abort (which wins over any other outcome); ISO_E_FILE_TOO_LARGE
  // before the target is touched; the kit's negative code when it failed.
  virtual HRESULT BuildIso(const std::wstring& strIsoFilePath,
                           const std::wstring& strBootImageFilePath) = 0;
  // Replaces the collected pairs by `vssPaths` (E_FAIL when it is empty)
  // and builds.
  virtual HRESULT BuildIso(const QVIsoPathPairs& vssPaths,
                           const std::wstring& strIsoFilePath,
                           const std::wstring& strBootImageFilePath) = 0;
  // Appends the pair; E_INVALIDARG when the input does not exist (the pair
  // stays in the list all the same).
  virtual HRESULT AddPath(const std::wstring& strInPath,
                          const std::wstring& strOutPath) = 0;
  // The Joliet volume name, cut to 16 characters; 87 (a plain Win32 code)
  // for a null pointer.
  virtual HRESULT RegisterVolumeName(const wchar_t* pszVolName) = 0;
  // Safe from any thread: the build stops after its next block.
  virtual void AbortIso() = 0;
  // Destroys the builder; the pointer is invalid afterwards.
  virtual void Release() = 0;
};

// 0 and 1 select the mastering-kit builder; anything else gives null.
IQVIso* CreateIsoBuilder(int implChoice, LPQVISOCALLBACK lpUserCallback,
                         LPVOID lpUserContext);

}  // namespace qviso

#endif  // ZARAZOD_SRC_ISO_QVISO_H_
