// The engine's file access, one implementation per system
// (native_file_posix.cpp, native_file_windows.cpp). Paths are UTF-8 and
// failures errno values on every system, so statuses, messages and the
// callers' decisions read the same everywhere.
#ifndef ZARAZOD_PORT_ISO9660_NATIVE_FILE_H_
#define ZARAZOD_PORT_ISO9660_NATIVE_FILE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "iso9660/timestamp.h"

namespace iso9660 {
namespace native {

// An open file: a descriptor on POSIX, a handle on Windows.
using Handle = intptr_t;
constexpr Handle kNoHandle = -1;

struct Info {
  uint64_t size = 0;
  bool directory = false;
  bool regular = false;
  bool link = false;  // only when links are not followed
  Timestamp modified;
  // Which file this is on its volume, so that a link back to an ancestor
  // directory can be recognised.
  uint64_t volume = 0;
  uint64_t file_id = 0;
};

// 0 or an errno value throughout.
int Stat(const std::string& path, bool follow_links, Info* info);
int StatOpen(Handle file, Info* info);

// For reading from start to end (the system may read ahead).
int OpenForReading(const std::string& path, Handle* file);
// Creates the file, or with `overwrite` empties an existing one; without
// it an existing file fails with EEXIST.
int OpenForWriting(const std::string& path, bool overwrite, Handle* file);
int Close(Handle file);

// One transfer at `offset`; *done is 0 at the end of the file.
int ReadAt(Handle file, uint64_t offset, void* buffer, size_t length,
           size_t* done);
int WriteAt(Handle file, uint64_t offset, const void* data, size_t length,
            size_t* done);
int SetSize(Handle file, uint64_t size);
// The size of what the handle reads, devices included (0 when unknown).
uint64_t ReadableSize(Handle file);

// The names in a directory, without "." and "..".
int ListDirectory(const std::string& path, std::vector<std::string>* names);

// The descriptor a kernel copy reads from (-1 where the system has none),
// and that copy: *done bytes went from `from` to `to`. ENOSYS, EXDEV and
// the like say the file systems cannot copy this way.
int CopyDescriptor(Handle file);
int CopyRange(int from, uint64_t from_offset, Handle to, uint64_t to_offset,
              size_t length, size_t* done);

std::string ErrorText(int error);
// Whether the failure means the volume (or the user's share of it) is full.
bool IsNoSpace(int error);

}  // namespace native
}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_NATIVE_FILE_H_
