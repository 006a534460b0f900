// What a walk of the user's folders puts on a disc. Regular files and
// folders go in, symbolic links are followed (as Windows follows them);
// FIFOs, sockets and devices are never opened (opening a FIFO blocks until
// a writer comes), and links that lead nowhere or back to a folder above
// them are left out. Every walk that builds or checks a disc decides
// through this, so a verifier leaves out exactly what a build left out.
#ifndef ZARAZOD_PORT_ISO9660_SOURCE_POLICY_H_
#define ZARAZOD_PORT_ISO9660_SOURCE_POLICY_H_

#include <sys/stat.h>

#include <string>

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
  kUnreadable,    // it cannot even be examined; *error says why
};

// Examines `name` in the folder open as `dir_fd` without opening it: the
// link itself first, then what it leads to. *st is what the entry (or its
// target) is; *error the errno of a kUnreadable entry.
SourceKind ExamineSource(int dir_fd, const char* name, struct stat* st, int* error);
// The same for a path (the top of a walk, which has no open parent).
SourceKind ExamineSourcePath(const std::string& path, struct stat* st, int* error);

// True for the kinds a disc holds.
inline bool IsIncluded(SourceKind kind) {
  return kind == SourceKind::kFile || kind == SourceKind::kDirectory;
}

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SOURCE_POLICY_H_
