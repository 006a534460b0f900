// What a folder of the disc in a writer holds, for hosts that show or check
// a burned disc without a file system of their own.
#ifndef ZARAZOD_QVDISCFOLDER_H_
#define ZARAZOD_QVDISCFOLDER_H_

#include <zarazod/export.h>
#include <zarazod/wintypes.h>

namespace qvlib {
class CQVWriter;
}  // namespace qvlib

// One entry of a disc folder. `name` lives only for the callback's call.
struct QVDiscEntry {
  const wchar_t* name;
  BOOL isFolder;
  ULONGLONG size;      // bytes; 0 for a folder
  FILETIME modified;   // UTC
};

typedef void (*QVDiscEntryCallback)(const QVDiscEntry* entry, void* context);

// Calls `callback` once per entry of the disc folder `folder` ("\" or ""
// for the root, "\Backup\Photos"; "/" separates as well) of the medium in
// `writer`, in the disc's order, without "." and "..". Call IsMediaIn
// first. Touches no state of the writer and sends no event. E_POINTER for
// a null writer or callback, E_INVALIDARG for a writer the module did not
// make, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) when the folder is not on
// the disc, the file layer's result otherwise.
ZARAZOD_EXTERN_C ZARAZOD_API HRESULT QVListDiscFolder(qvlib::CQVWriter* writer,
                                                      const wchar_t* folder,
                                                      QVDiscEntryCallback callback,
                                                      void* context);

#endif  // ZARAZOD_QVDISCFOLDER_H_
