// The image's tree as the layout reads it, with no copy of it. Private to
// imapi2fs/.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_VIEW_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_VIEW_H_

#include <objbase.h>

#include <stdint.h>

#include <deque>
#include <memory>
#include <string>

#include <iso9660/tree_view.h>

#include "fsi_tree.h"

namespace winapi {
namespace imapi2fs {

// What the layout cannot take, in the tree's order (depth first, each
// directory's children as they came): a file without data
// (IMAPI_E_DATA_STREAM_READ_FAILURE), a file of `max_file_size` bytes or
// more (IMAPI_E_DATA_TOO_BIG), a name that another of its directory's
// children has in the layout's UTF-8 (IMAPI_E_FSI_INTERNAL_ERROR). S_OK
// when the tree may be laid out.
HRESULT CheckForLayout(const FsiNode& root, uint64_t max_file_size);

class FoundFileSource;

// The tree below `root` as the layout walks it: names as the layout
// records them (UTF-8), each entry's last write, a root never hidden.
// The layout must only run on a tree CheckForLayout passed, under the
// tree's mutex. Sources are the files' own data, or for found files one
// made when the file is read; they hold the nodes they read from, so the
// image may outlive the tree and the view.
class FsiView final : public iso9660::TreeView {
 public:
  explicit FsiView(const FsiNodeRef& root);
  ~FsiView() override;
  FsiView(const FsiView&) = delete;
  FsiView& operator=(const FsiView&) = delete;

  iso9660::Status Root(Entry* out) const override;
  size_t ChildCount(Handle folder) const override;
  iso9660::Status Child(Handle folder, size_t index, Entry* out) const override;
  Handle Lookup(const std::string& path) const override;
  std::shared_ptr<iso9660::DataSource> MakeSource(Handle file, uint64_t size) const override;

 private:
  const FsiNodeRef& root_;
  // Found files' sources in one block of memory, shared by the image's
  // extents: a control block and an allocation per file would cost more
  // than the source itself. A deque keeps each where it was made.
  mutable std::shared_ptr<std::deque<FoundFileSource>> found_sources_;
};

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_VIEW_H_
