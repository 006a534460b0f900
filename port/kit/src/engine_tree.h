// The kit's tree as the tree the image engine lays out (kit-internal).
#ifndef ZARAZOD_PORT_KIT_SRC_ENGINE_TREE_H_
#define ZARAZOD_PORT_KIT_SRC_ENGINE_TREE_H_

#include <windows.h>

#include <deque>
#include <memory>
#include <string>

#include <iso9660/timestamp.h>
#include <iso9660/tree_view.h>

#include "kit/directory_tree.h"

namespace kit {

iso9660::Timestamp ToTimestamp(const FILETIME& time);

class EntrySource;

// `tree`'s entries as the layout walks them, with no copy of the tree:
// names through sys::NameToEngine, times through ToTimestamp, hidden from
// FILE_ATTRIBUTE_HIDDEN. Each file is examined when the layout reaches it,
// so that a source that went away since the walk fails the build now and
// the image reserves the size the file has now. Sources read through the
// entries: `tree` must outlive every image made from the view (the view
// itself may go once the image is made). One thread at a time.
class EngineTree final : public iso9660::TreeView {
 public:
  explicit EngineTree(const DirectoryTree& tree);
  ~EngineTree() override;
  EngineTree(const EngineTree&) = delete;
  EngineTree& operator=(const EngineTree&) = delete;

  iso9660::Status Root(Entry* out) const override;
  size_t ChildCount(Handle folder) const override;
  iso9660::Status Child(Handle folder, size_t index, Entry* out) const override;
  Handle Lookup(const std::string& path) const override;
  std::shared_ptr<iso9660::DataSource> MakeSource(Handle file, uint64_t size) const override;

  // After a layout that failed: raises the kit's record when this view
  // failed it, KIT_E_FILE_TOO_LARGE for a file of 4 GiB or more (before
  // its source is examined) or KIT_E_SOURCE_READ for a source that can no
  // longer be opened. Returns when the failure was the engine's own.
  void RaiseOwnFailure() const;

 private:
  iso9660::Status Fail(LONG code, DWORD arg0, DWORD arg1, iso9660::Status status) const;

  const DirectoryTree& tree_;
  // The first failure Child met (the layout stops at it).
  mutable LONG failure_ = 0;
  mutable DWORD failure_args_[2] = {0, 0};
  // Every file's source in one block of memory, shared by the image's
  // extents: a shared pointer of its own per file would cost a control
  // block and an allocation each. A deque keeps each source where it was
  // made.
  mutable std::shared_ptr<std::deque<EntrySource>> sources_;
};

}  // namespace kit

#endif  // ZARAZOD_PORT_KIT_SRC_ENGINE_TREE_H_
