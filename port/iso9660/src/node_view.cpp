/*
 * Presents a Tree through the TreeView interface without copying it: a handle is just the address
 * of a tree node, which NodeOf casts back.
 */
#include "node_view.h"

namespace iso9660 {
namespace {

const Node& NodeOf(TreeView::Handle handle) { return *static_cast<const Node*>(handle); }

void Describe(const Node& node, TreeView::Entry* out) {
  out->handle = &node;
  out->name = node.name();
  out->is_directory = node.is_directory();
  out->hidden = node.hidden();
  out->mtime = node.mtime();
  out->size = node.size();
}

}  // namespace

Status NodeView::Root(Entry* out) const {
  Describe(*tree_.root(), out);
  return Status();
}

size_t NodeView::ChildCount(Handle folder) const { return NodeOf(folder).children().size(); }

// The index reaches children() without a range check here, so callers keep it below ChildCount for
// the same folder.
Status NodeView::Child(Handle folder, size_t index, Entry* out) const {
  Describe(*NodeOf(folder).children()[index], out);
  return Status();
}

TreeView::Handle NodeView::Lookup(const std::string& path) const { return tree_.Lookup(path); }

std::shared_ptr<DataSource> NodeView::MakeSource(Handle file, uint64_t) const {
  return NodeOf(file).source();
}

}  // namespace iso9660
