/*
 * Walks a folder on disk depth first and hands what it finds to a visitor, which decides for each
 * folder whether to go in. The set of folders on the current path is the shared state: the start
 * folder must be entered in it before the descent, and each subfolder is added and removed around
 * its own recursion. The first error, from the disk or from the visitor, ends the whole walk.
 */
#include "iso9660/source_walk.h"

#include <errno.h>

#include <set>
#include <utility>
#include <vector>

#include "native_file.h"

namespace iso9660 {
namespace {

constexpr int kMaxDepth = 4096;

Status Failure(int error, const std::string& what) {
  return Status(error == ENOENT ? StatusCode::kNotFound : StatusCode::kIo,
                what + ": " + native::ErrorText(error), error);
}

class Walk {
 public:
  Walk(SourceVisitor* visitor, const SourceWalkOptions& options)
      : visitor_(visitor), options_(options) {}

  // Without the start folder in the set, a link back to it would be noticed only one round later.
  void Enter(uint64_t volume, uint64_t file_id) { ancestors_.insert({volume, file_id}); }

  Status Into(const std::string& directory, int depth) {
    // The start folder has depth 0, so levels up to 4096 are listed and a deeper one fails.
    if (depth > kMaxDepth) return Status(StatusCode::kTooLarge, "tree too deep at " + directory);
    std::vector<SourceEntry> entries;
    if (const int error = ListSources(directory, false, nullptr, &entries)) {
      return Failure(error, "cannot list " + directory);
    }
    // Avoids a doubled slash: "/" and "etc" give "/etc".
    const std::string prefix =
        directory.empty() || directory.back() == '/' ? directory : directory + "/";
    for (SourceEntry& entry : entries) {
      // Links that are not followed are dropped silently, without a LeftOut call; this comes
      // before the error check, so a broken one cannot stop the walk.
      if (entry.stat.link && !options_.follow_links) continue;
      const std::string path = prefix + entry.name;
      SourceKind kind = entry.kind;
      if (kind == SourceKind::kUnreadable) return Failure(entry.error, "cannot stat " + path);
      // Folders on the way down, by volume and file: a link back to one of
      // them would make the walk endless.
      const std::pair<uint64_t, uint64_t> id(entry.stat.volume, entry.stat.file_id);
      if (kind == SourceKind::kDirectory && ancestors_.count(id) != 0) {
        kind = SourceKind::kLinkLoop;
      }
      if (!IsIncluded(kind)) {
        visitor_->LeftOut(path, kind);
        continue;
      }
      if (kind == SourceKind::kFile) {
        Status status = visitor_->File(path, &entry);
        if (!status.ok()) return status;
        continue;
      }
      bool enter = false;
      Status status = visitor_->Folder(path, &entry, &enter);
      if (!status.ok()) return status;
      if (!enter) continue;
      ancestors_.insert(id);
      status = Into(path, depth + 1);
      // Only the way down counts as a loop; a folder reached again through a sibling link is
      // walked again.
      ancestors_.erase(id);
      // Runs before the status check, so the visitor gets its Leave for each entered folder even
      // on failure.
      visitor_->Leave();
      if (!status.ok()) return status;
    }
    return Status();
  }

 private:
  SourceVisitor* const visitor_;
  const SourceWalkOptions options_;
  std::set<std::pair<uint64_t, uint64_t>> ancestors_;
};

}  // namespace

Status WalkSourceFolder(const std::string& directory, SourceVisitor* visitor,
                        const SourceWalkOptions& options) {
  native::Info self;
  if (const int error = native::Stat(directory, true, &self)) {
    return Status(StatusCode::kNotFound,
                  "cannot stat " + directory + ": " + native::ErrorText(error), error);
  }
  if (!self.directory) {
    return Status(StatusCode::kNotADirectory, directory + " is not a directory");
  }
  Walk walk(visitor, options);
  walk.Enter(self.volume, self.file_id);
  return walk.Into(directory, 0);
}

}  // namespace iso9660
