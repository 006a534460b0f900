// The tree an image is laid out from, as the layout reads it: each folder's
// children with what their records need, and each file's data source, made
// only when the image's extents are made. `Tree` is read through this
// (Image::Create(const Tree&)); a caller that keeps a tree of its own
// implements it over that tree instead of copying every node into a `Tree`.
#ifndef ZARAZOD_PORT_ISO9660_TREE_VIEW_H_
#define ZARAZOD_PORT_ISO9660_TREE_VIEW_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "iso9660/data_source.h"
#include "iso9660/status.h"
#include "iso9660/timestamp.h"

namespace iso9660 {

// Read by one thread at a time, only while Image::Create runs; the tree
// must not change meanwhile. Nothing of the view is kept by the image but
// the sources MakeSource gives it.
class TreeView {
 public:
  // An entry as the implementation knows it. The engine only compares
  // handles and hands them back; null is never a valid one.
  using Handle = const void*;

  struct Entry {
    Handle handle = nullptr;
    // The source name, UTF-8; "" for the root. A buffer of the caller's
    // that Child overwrites, so that its capacity is reused.
    std::string name;
    bool is_directory = false;
    // Recorded with the ISO 9660 "existence" flag, which Windows shows as
    // hidden.
    bool hidden = false;
    Timestamp mtime;  // dates the entry's record
    uint64_t size = 0;  // files: the bytes the image reserves for the data
  };

  virtual ~TreeView() = default;

  // The root folder: its handle, time and hidden flag.
  virtual Status Root(Entry* out) const = 0;
  // The children of a folder, in a fixed order (the layout sorts them as
  // each tree's rules require). Names are unique within a folder.
  virtual size_t ChildCount(Handle folder) const = 0;
  // Fills `out` with child `index` (below ChildCount) of `folder`. A
  // failure ends the layout with this status.
  virtual Status Child(Handle folder, size_t index, Entry* out) const = 0;
  // The entry at `path` from the root ('/' or '\\' between names), or null:
  // where a boot image given by its tree path lies.
  virtual Handle Lookup(const std::string& path) const = 0;
  // The data of a file that Child gave `size` bytes (never 0): asked once
  // per such file, after the layout, and kept by the image. Never null.
  virtual std::shared_ptr<DataSource> MakeSource(Handle file, uint64_t size) const = 0;
};

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_TREE_VIEW_H_
