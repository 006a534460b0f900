// A folder's contents walked depth first by the rules of source_policy.h,
// for the trees that are filled straight from a folder on disk (the
// engine's Tree, the on-the-fly image's nodes): what a disc holds is handed
// to a visitor, what it does not hold is told to it, a link back to a
// folder on the way down counts as a loop, and an entry that cannot even be
// examined fails the walk.
#ifndef ZARAZOD_PORT_ISO9660_SOURCE_WALK_H_
#define ZARAZOD_PORT_ISO9660_SOURCE_WALK_H_

#include <string>

#include "iso9660/source_policy.h"
#include "iso9660/status.h"

namespace iso9660 {

class SourceVisitor {
 public:
  virtual ~SourceVisitor() = default;
  // A folder the disc holds, at `path`. With *enter set, its entries are
  // visited next, and Leave() follows them.
  virtual Status Folder(const std::string& path, SourceEntry* entry, bool* enter) = 0;
  virtual void Leave() {}
  // A file the disc holds, at `path`.
  virtual Status File(const std::string& path, SourceEntry* entry) = 0;
  // An entry the disc does not hold (a FIFO, a link to nothing, a loop).
  virtual void LeftOut(const std::string& /*path*/, SourceKind /*kind*/) {}
};

struct SourceWalkOptions {
  // Links are followed when true; else they are passed over, untold.
  bool follow_links = true;
};

// Walks the entries of the folder `directory` (not the folder itself), in
// the order the system lists them. Fails with kNotFound when `directory`
// cannot be examined, kNotADirectory when it is no folder, kNotFound or kIo
// for a folder below that cannot be listed or an entry that cannot be
// examined, kTooLarge more than 4,096 folders deep, or with the visitor's
// first failure.
Status WalkSourceFolder(const std::string& directory, SourceVisitor* visitor,
                        const SourceWalkOptions& options = {});

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SOURCE_WALK_H_
