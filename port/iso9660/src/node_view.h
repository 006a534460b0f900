// A Tree read through the view the layout walks. Internal.
#ifndef ZARAZOD_PORT_ISO9660_SRC_NODE_VIEW_H_
#define ZARAZOD_PORT_ISO9660_SRC_NODE_VIEW_H_

#include "iso9660/tree.h"
#include "iso9660/tree_view.h"

namespace iso9660 {

// Handles are the tree's own nodes; sources are the files' own, shared
// with the tree. `tree` must outlive the view.
class NodeView final : public TreeView {
 public:
  explicit NodeView(const Tree& tree) : tree_(tree) {}

  Status Root(Entry* out) const override;
  size_t ChildCount(Handle folder) const override;
  Status Child(Handle folder, size_t index, Entry* out) const override;
  Handle Lookup(const std::string& path) const override;
  std::shared_ptr<DataSource> MakeSource(Handle file, uint64_t size) const override;

 private:
  const Tree& tree_;
};

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SRC_NODE_VIEW_H_
