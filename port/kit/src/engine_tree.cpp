#include "engine_tree.h"

#include <algorithm>

#include <iso9660/data_source.h>

#include "kit/msgvec.h"
#include "kit_system.h"

namespace kit {
namespace {

// What the view reads of an entry, in one place: the entry's layout is the
// directory tree's business.
std::string_view NameOf(const DirectoryTreeEntry& entry) { return entry.engine_name(); }
bool IsFolder(const DirectoryTreeEntry& entry) { return entry.directory(); }
uint64_t ListedSizeOf(const DirectoryTreeEntry& entry) { return entry.size(); }
iso9660::Timestamp TimeOf(const DirectoryTreeEntry& entry) {
  return ToTimestamp(entry.last_write());
}
bool IsHidden(const DirectoryTreeEntry& entry) {
  return (entry.attributes() & FILE_ATTRIBUTE_HIDDEN) != 0;
}
std::string SourceOf(const DirectoryTreeEntry& entry) { return entry.SourcePath(); }
size_t ChildCountOf(const DirectoryTreeEntry& entry) { return entry.children().size(); }
const DirectoryTreeEntry& ChildAt(const DirectoryTreeEntry& entry, size_t index) {
  return *entry.children()[index];
}

const DirectoryTreeEntry& EntryOf(iso9660::TreeView::Handle handle) {
  return *static_cast<const DirectoryTreeEntry*>(handle);
}

}  // namespace

// A file of the image read through its kit entry: the kit tree outlives
// every image made from it, so the source path is not copied once more per
// file. The engine's own file source is made only while the file is read.
class EntrySource final : public iso9660::DataSource {
 public:
  EntrySource(const DirectoryTreeEntry* entry, uint64_t size) : entry_(entry), size_(size) {}

  uint64_t size() const override { return size_; }
  iso9660::Status ReadAt(uint64_t offset, void* buffer, size_t length) override {
    return File().ReadAt(offset, buffer, length);
  }
  int NativeDescriptor(iso9660::Status* status) override {
    return File().NativeDescriptor(status);
  }
  void Release() override { file_.reset(); }

 private:
  iso9660::DataSource& File() {
    if (!file_) file_ = iso9660::FileSource::WithSize(SourceOf(*entry_), size_);
    return *file_;
  }

  const DirectoryTreeEntry* const entry_;
  const uint64_t size_;
  std::shared_ptr<iso9660::FileSource> file_;
};

iso9660::Timestamp ToTimestamp(const FILETIME& time) {
  const int64_t ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return iso9660::TimestampFromFileTimeTicks(ticks);
}

EngineTree::EngineTree(const DirectoryTree& tree)
    : tree_(tree), sources_(std::make_shared<std::deque<EntrySource>>()) {}

EngineTree::~EngineTree() = default;

iso9660::Status EngineTree::Root(Entry* out) const {
  const DirectoryTreeEntry& root = tree_.root();
  out->handle = &root;
  out->name.clear();
  out->is_directory = true;
  out->hidden = false;
  out->mtime = TimeOf(root);
  out->size = 0;
  return iso9660::Status();
}

size_t EngineTree::ChildCount(Handle folder) const { return ChildCountOf(EntryOf(folder)); }

iso9660::Status EngineTree::Child(Handle folder, size_t index, Entry* out) const {
  const DirectoryTreeEntry& child = ChildAt(EntryOf(folder), index);
  out->handle = &child;
  out->name = NameOf(child);
  out->is_directory = IsFolder(child);
  out->hidden = IsHidden(child);
  out->mtime = TimeOf(child);
  out->size = 0;
  if (out->is_directory) return iso9660::Status();
  // A directory record holds a 32-bit size.
  const uint64_t listed = ListedSizeOf(child);
  if (listed > 0xFFFFFFFFull) {
    return Fail(KIT_E_FILE_TOO_LARGE, static_cast<DWORD>(listed >> 32),
                static_cast<DWORD>(listed),
                iso9660::Status(iso9660::StatusCode::kTooLarge, "file too large"));
  }
  // Examined here only to learn that it still can be opened, and its size
  // now; nothing of it is kept but that size, in the layout.
  iso9660::Status status;
  const std::shared_ptr<iso9660::FileSource> probe =
      iso9660::FileSource::Open(SourceOf(child), &status);
  if (!status.ok()) {
    const DWORD error = status.sys_error() != 0 ? sys::Win32FromErrno(status.sys_error())
                                                : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
    return Fail(KIT_E_SOURCE_READ, error, 0, std::move(status));
  }
  out->size = probe->size();
  return iso9660::Status();
}

iso9660::TreeView::Handle EngineTree::Lookup(const std::string& path) const {
  const DirectoryTreeEntry* at = &tree_.root();
  size_t begin = 0;
  while (at != nullptr && begin < path.size()) {
    const size_t end = std::min(path.find_first_of("/\\", begin), path.size());
    if (end > begin) {
      const std::string part = path.substr(begin, end - begin);
      const DirectoryTreeEntry* next = nullptr;
      for (size_t i = 0; next == nullptr && i < ChildCountOf(*at); ++i) {
        if (NameOf(ChildAt(*at, i)) == part) next = &ChildAt(*at, i);
      }
      at = next;
    }
    begin = end + 1;
  }
  return at;
}

std::shared_ptr<iso9660::DataSource> EngineTree::MakeSource(Handle file, uint64_t size) const {
  sources_->emplace_back(&EntryOf(file), size);
  return std::shared_ptr<iso9660::DataSource>(sources_, &sources_->back());
}

void EngineTree::RaiseOwnFailure() const {
  if (failure_ != 0) Raise(failure_, failure_args_[0], failure_args_[1]);
}

iso9660::Status EngineTree::Fail(LONG code, DWORD arg0, DWORD arg1,
                                 iso9660::Status status) const {
  if (failure_ == 0) {
    failure_ = code;
    failure_args_[0] = arg0;
    failure_args_[1] = arg1;
  }
  return status;
}

}  // namespace kit
