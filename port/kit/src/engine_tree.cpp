#include "engine_tree.h"

#include <deque>

#include "kit/msgvec.h"
#include "kit_system.h"

namespace kit {
namespace {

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
    if (!file_) file_ = iso9660::FileSource::WithSize(entry_->SourcePath(), size_);
    return *file_;
  }

  const DirectoryTreeEntry* const entry_;
  const uint64_t size_;
  std::shared_ptr<iso9660::FileSource> file_;
};

// Every file's source of one tree in one block of memory, shared by the
// nodes: a shared pointer of its own per file would cost a control block
// and an allocation each. A deque keeps each source where it was made.
using EntrySources = std::deque<EntrySource>;

void CopyFolder(const DirectoryTreeEntry& from, iso9660::Node* into,
                const std::shared_ptr<EntrySources>& sources) {
  for (const auto& child : from.children()) {
    const std::string name(child->engine_name());
    iso9660::Status status;
    iso9660::Node* node;
    if (child->directory()) {
      node = into->AddDirectory(name, ToTimestamp(child->last_write()), &status);
    } else {
      // A directory record holds a 32-bit size.
      if (child->size() > 0xFFFFFFFFull) {
        Raise(KIT_E_FILE_TOO_LARGE, static_cast<DWORD>(child->size() >> 32),
              static_cast<DWORD>(child->size()));
      }
      // Opened here only to learn that it still can be, and its size now.
      const std::shared_ptr<iso9660::FileSource> probe =
          iso9660::FileSource::Open(child->SourcePath(), &status);
      if (status.ok()) {
        sources->emplace_back(child.get(), probe->size());
        node = into->AddFile(name, std::shared_ptr<EntrySource>(sources, &sources->back()),
                             ToTimestamp(child->last_write()), &status);
      } else {
        node = nullptr;
      }
    }
    if (node == nullptr) {
      // The tree keeps names unique; only a source that went away since
      // the tree was made lands here.
      Raise(KIT_E_SOURCE_READ,
            status.sys_error() != 0 ? sys::Win32FromErrno(status.sys_error())
                                    : static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            0);
    }
    node->set_hidden((child->attributes() & FILE_ATTRIBUTE_HIDDEN) != 0);
    if (child->directory()) CopyFolder(*child, node, sources);
  }
}

}  // namespace

iso9660::Timestamp ToTimestamp(const FILETIME& time) {
  const int64_t ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return iso9660::TimestampFromFileTimeTicks(ticks);
}

void BuildEngineTree(const DirectoryTree& tree, iso9660::Tree* out) {
  out->root()->set_mtime(ToTimestamp(tree.root().last_write()));
  CopyFolder(tree.root(), out->root(), std::make_shared<EntrySources>());
}

}  // namespace kit
