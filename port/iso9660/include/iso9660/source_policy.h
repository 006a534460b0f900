// What a walk of the user's folders puts on a disc. Regular files and
// folders go in, symbolic links are followed (as Windows follows them);
// FIFOs, sockets and devices are never opened (opening a FIFO blocks until
// a writer comes), and links that lead nowhere or back to a folder above
// them are left out. Every walk that builds or checks a disc decides
// through this, so a verifier leaves out exactly what a build left out.
// The examining itself has one implementation per system
// (source_policy_posix.cpp, source_policy_windows.cpp).
#ifndef ZARAZOD_PORT_ISO9660_SOURCE_POLICY_H_
#define ZARAZOD_PORT_ISO9660_SOURCE_POLICY_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "iso9660/timestamp.h"

namespace iso9660 {

enum class SourceKind {
  kFile,
  kDirectory,
  kFifo,
  kSocket,
  kDevice,
  kDanglingLink,  // the link's target does not exist
  kLinkLoop,      // links that lead to each other, or to a folder above
  // A file the kernel makes up as it is read (/proc, /sys): its size says
  // 0 whatever it holds, so the disc could not hold what it reads as.
  kKernelFile,
  kUnreadable,    // it cannot even be examined (or, where asked, read)
};

// What an entry (or the target of a link) is, as far as a walk needs it.
struct SourceStat {
  uint64_t size = 0;  // files
  // The entry (or its link's target) is a folder, whatever the walk makes
  // of it: a link to a folder above is one too.
  bool directory = false;
  Timestamp modified;
  // Which file this is on its volume, so that a folder reached twice (a
  // link to an ancestor) is recognised.
  uint64_t volume = 0;
  uint64_t file_id = 0;
  bool link = false;  // the entry itself is a link (even one leading nowhere)
};

// Examines `path` without opening it: the link itself first, then what it
// leads to. *error is the errno of a kUnreadable entry, or why a link
// leads nowhere.
SourceKind ExamineSourcePath(const std::string& path, SourceStat* st, int* error);

struct SourceEntry {
  std::string name;
  SourceKind kind = SourceKind::kUnreadable;
  SourceStat stat;
  int error = 0;
};

// Lists and examines the entries of `folder` (without "." and ".."), in
// the order the system lists them. With `check_read`, a file the user may
// not read is kUnreadable (with its errno). *self, when given, is the
// folder's own stat. 0, or the errno of a folder that cannot be listed.
int ListSources(const std::string& folder, bool check_read, SourceStat* self,
                std::vector<SourceEntry>* entries);

// 0 when the user may read the file at `path`, else the errno; the file's
// contents are not touched.
int CheckReadable(const std::string& path);

// True for the kinds a disc holds.
inline bool IsIncluded(SourceKind kind) {
  return kind == SourceKind::kFile || kind == SourceKind::kDirectory;
}

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SOURCE_POLICY_H_
