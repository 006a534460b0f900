#include "fsi_scan.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include <iso9660/source_policy.h>
#include <winapi/path.h>

namespace winapi {
namespace imapi2fs {
namespace {

// Directories on the way down, by volume and file, so that a link back to
// an ancestor ends the scan instead of recursing without end.
using Ancestors = std::set<std::pair<uint64_t, uint64_t>>;

constexpr int kMaxDepth = 4096;

iso9660::Status Failure(int error, const std::string& what) {
  return iso9660::Status(
      error == ENOENT ? iso9660::StatusCode::kNotFound : iso9660::StatusCode::kIo,
      what + ": " + strerror(error), error);
}

// The node for a source entry, its name moved into the key where it is
// one. *key_is_source_name is false for the rare name whose key spells
// another source name (a private-use character the Windows side shows as
// one that a name cannot hold): such a file keeps its source path whole.
FsiNodeRef NodeFor(iso9660::SourceEntry* entry, bool directory,
                                 bool* key_is_source_name) {
  *key_is_source_name = true;
  if (IsPlainKey(entry->name)) return FsiNode::Make(std::move(entry->name), directory);
  std::string key = NameKey(NameFromUtf8(entry->name));
  *key_is_source_name = key == entry->name;
  return FsiNode::Make(std::move(key), directory);
}

class Scan {
 public:
  iso9660::Status Into(const std::string& directory, FsiNode* into, int depth) {
    if (depth > kMaxDepth) {
      return iso9660::Status(iso9660::StatusCode::kTooLarge, "tree too deep at " + directory);
    }
    std::vector<iso9660::SourceEntry> entries;
    if (const int error = iso9660::ListSources(directory, false, nullptr, &entries)) {
      return Failure(error, "cannot list " + directory);
    }
    const std::string prefix =
        directory.empty() || directory.back() == '/' ? directory : directory + "/";
    // One copy of the folder's path for all its files.
    std::shared_ptr<const std::string> folder_path;
    for (iso9660::SourceEntry& entry : entries) {
      iso9660::SourceKind kind = entry.kind;
      if (kind == iso9660::SourceKind::kUnreadable) {
        return Failure(entry.error, "cannot stat " + prefix + entry.name);
      }
      const std::pair<uint64_t, uint64_t> id(entry.stat.volume, entry.stat.file_id);
      if (kind == iso9660::SourceKind::kDirectory && ancestors_.count(id) != 0) {
        kind = iso9660::SourceKind::kLinkLoop;
      }
      if (!iso9660::IsIncluded(kind)) continue;
      const bool directory_entry = kind == iso9660::SourceKind::kDirectory;
      const std::string path = prefix + entry.name;
      const bool hidden = entry.name[0] == '.';
      bool key_is_source_name;
      FsiNodeRef node = NodeFor(&entry, directory_entry, &key_is_source_name);
      node->SetAllTimes(entry.stat.modified);
      node->hidden = hidden;
      node->parent = into;
      FsiNode* added = node.get();
      if (directory_entry) {
        into->folder->Add(std::move(node));
        ancestors_.insert(id);
        iso9660::Status status = Into(path, added, depth + 1);
        ancestors_.erase(id);
        if (!status.ok()) return status;
        continue;
      }
      if (key_is_source_name) {
        if (!folder_path) folder_path = std::make_shared<const std::string>(prefix);
        added->found_in = folder_path;
        added->found_size = entry.stat.size;
      } else {
        added->set_data(iso9660::FileSource::WithSize(path, entry.stat.size));
      }
      into->folder->Add(std::move(node));
    }
    into->folder->ShrinkToFit();
    return iso9660::Status();
  }

  Ancestors* ancestors() { return &ancestors_; }

 private:
  Ancestors ancestors_;
};

}  // namespace

FsiNodeRef ScanDirectory(const std::string& posix_dir, std::string key,
                                       iso9660::Status* status) {
  struct stat st;
  if (::stat(posix_dir.c_str(), &st) != 0) {
    const int error = errno;
    *status = iso9660::Status(iso9660::StatusCode::kNotFound,
                              "cannot stat " + posix_dir + ": " + strerror(error), error);
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) {
    *status = iso9660::Status(iso9660::StatusCode::kNotADirectory,
                              posix_dir + " is not a directory");
    return nullptr;
  }
  FsiNodeRef root = FsiNode::Make(std::move(key), true);
  Scan scan;
  scan.ancestors()->insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
  *status = scan.Into(posix_dir, root.get(), 0);
  if (!status->ok()) return nullptr;
  return root;
}

}  // namespace imapi2fs
}  // namespace winapi
