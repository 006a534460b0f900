#include "fsi_scan.h"

#include <utility>
#include <vector>

#include <iso9660/source_walk.h>
#include <winapi/path.h>

namespace winapi {
namespace imapi2fs {
namespace {

// The node for a source entry, its name moved into the key where it is
// one. *key_is_source_name is false for the rare name whose key spells
// another source name (a private-use character the Windows side shows as
// one that a name cannot hold): such a file keeps its source path whole.
FsiNodeRef NodeFor(iso9660::SourceEntry* entry, bool directory, bool* key_is_source_name) {
  *key_is_source_name = true;
  if (IsPlainKey(entry->name)) return FsiNode::Make(std::move(entry->name), directory);
  std::string key = NameKey(NameFromUtf8(entry->name));
  *key_is_source_name = key == entry->name;
  return FsiNode::Make(std::move(key), directory);
}

// Fills image nodes from a walk of a folder: each folder the walk enters
// is the node its entries go into.
class Scan final : public iso9660::SourceVisitor {
 public:
  explicit Scan(FsiNode* root) { folders_.push_back({root, nullptr}); }

  iso9660::Status Folder(const std::string& /*path*/, iso9660::SourceEntry* entry,
                         bool* enter) override {
    const bool hidden = entry->name[0] == '.';
    bool unused;
    FsiNode* added = Add(NodeFor(entry, true, &unused), entry->stat, hidden);
    folders_.push_back({added, nullptr});
    *enter = true;
    return iso9660::Status();
  }

  void Leave() override {
    folders_.back().node->folder->ShrinkToFit();
    folders_.pop_back();
  }

  iso9660::Status File(const std::string& path, iso9660::SourceEntry* entry) override {
    const size_t folder_length = path.size() - entry->name.size();
    const bool hidden = entry->name[0] == '.';
    bool key_is_source_name;
    FsiNode* added = Add(NodeFor(entry, false, &key_is_source_name), entry->stat, hidden);
    if (key_is_source_name) {
      // One copy of the folder's path for all its files.
      std::shared_ptr<const std::string>& folder_path = folders_.back().path;
      if (!folder_path) {
        folder_path = std::make_shared<const std::string>(path.substr(0, folder_length));
      }
      added->found_in = folder_path;
      added->found_size = entry->stat.size;
    } else {
      added->set_data(iso9660::FileSource::WithSize(path, entry->stat.size));
    }
    return iso9660::Status();
  }

 private:
  struct Open {
    FsiNode* node;
    std::shared_ptr<const std::string> path;  // made with its first file
  };

  // Names beginning with '.' are POSIX's hidden files.
  FsiNode* Add(FsiNodeRef node, const iso9660::SourceStat& stat, bool hidden) {
    FsiNode* into = folders_.back().node;
    node->SetAllTimes(stat.modified);
    node->hidden = hidden;
    node->parent = into;
    FsiNode* added = node.get();
    into->folder->Add(std::move(node));
    return added;
  }

  std::vector<Open> folders_;
};

}  // namespace

FsiNodeRef ScanDirectory(const std::string& posix_dir, std::string key, iso9660::Status* status) {
  FsiNodeRef root = FsiNode::Make(std::move(key), true);
  Scan scan(root.get());
  *status = iso9660::WalkSourceFolder(posix_dir, &scan);
  if (!status->ok()) return nullptr;
  root->folder->ShrinkToFit();
  return root;
}

}  // namespace imapi2fs
}  // namespace winapi
