#include "source_folders.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace kit {
namespace {

struct Folder {
  std::string path;
  uint32_t holders = 0;
};

class FolderTable {
 public:
  SourceFolderNumber Add(std::string path) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t at;
    if (!unused_.empty()) {
      at = unused_.back();
      unused_.pop_back();
    } else {
      // Number 0 stays free: it names no folder.
      if (folders_.size() >= 0xFFFFFFFFu - 1) throw std::bad_alloc();
      folders_.emplace_back();
      at = folders_.size() - 1;
    }
    folders_[at].path = std::move(path);
    folders_[at].holders = 1;
    return static_cast<SourceFolderNumber>(at + 1);
  }

  void Hold(SourceFolderNumber folder) {
    std::lock_guard<std::mutex> hold(lock_);
    ++folders_[folder - 1].holders;
  }

  void Release(SourceFolderNumber folder) {
    std::lock_guard<std::mutex> hold(lock_);
    Folder& slot = folders_[folder - 1];
    if (--slot.holders != 0) return;
    std::string().swap(slot.path);
    // The number is given out again; should that need memory that is not
    // there, the slot is only lost.
    try {
      unused_.push_back(folder - 1);
    } catch (const std::bad_alloc&) {
    }
  }

  std::string Path(SourceFolderNumber folder) {
    std::lock_guard<std::mutex> hold(lock_);
    return folders_[folder - 1].path;
  }

 private:
  std::mutex lock_;
  std::vector<Folder> folders_;
  std::vector<uint32_t> unused_;
};

// Never destroyed: a tree may still be freed while the process exits.
FolderTable& Table() {
  static FolderTable* table = new FolderTable;
  return *table;
}

}  // namespace

SourceFolderNumber AddSourceFolder(std::string path) { return Table().Add(std::move(path)); }
void HoldSourceFolder(SourceFolderNumber folder) { Table().Hold(folder); }
void ReleaseSourceFolder(SourceFolderNumber folder) { Table().Release(folder); }
std::string SourceFolderPath(SourceFolderNumber folder) { return Table().Path(folder); }

}  // namespace kit
