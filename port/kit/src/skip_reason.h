// The kit's record of a source left out, from the engine's walk rules.
// Internal.
#ifndef ZARAZOD_PORT_KIT_SRC_SKIP_REASON_H_
#define ZARAZOD_PORT_KIT_SRC_SKIP_REASON_H_

#include <iso9660/source_policy.h>

#include "kit/directory_tree.h"

namespace kit {

// DT_SKIP_... for a kind the walk leaves out; 0 for one that goes in.
inline DWORD SkipReasonOf(iso9660::SourceKind kind) {
  switch (kind) {
    case iso9660::SourceKind::kFile:
    case iso9660::SourceKind::kDirectory:
      return 0;
    case iso9660::SourceKind::kFifo:
      return DT_SKIP_FIFO;
    case iso9660::SourceKind::kSocket:
      return DT_SKIP_SOCKET;
    case iso9660::SourceKind::kDevice:
      return DT_SKIP_DEVICE;
    case iso9660::SourceKind::kDanglingLink:
      return DT_SKIP_DANGLING_LINK;
    case iso9660::SourceKind::kLinkLoop:
      return DT_SKIP_LINK_LOOP;
    case iso9660::SourceKind::kKernelFile:
      return DT_SKIP_KERNEL_FILE;
    default:
      return DT_SKIP_UNREADABLE;
  }
}

}  // namespace kit

#endif  // ZARAZOD_PORT_KIT_SRC_SKIP_REASON_H_
