// The caller's view of an image: directories and files under their source
// names (UTF-8, any Unicode), each file with its data source. The layout
// derives the ISO 9660 and Joliet names from these; the tree itself never
// holds on-disc names.
#ifndef ZARAZOD_PORT_ISO9660_TREE_H_
#define ZARAZOD_PORT_ISO9660_TREE_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iso9660/data_source.h"
#include "iso9660/source_policy.h"
#include "iso9660/status.h"
#include "iso9660/timestamp.h"

namespace iso9660 {

// One directory or file. Owned by its parent (the root by its Tree).
// Thread-compatible; not safe to change while an Image is being created
// from the tree (an Image made from it keeps its own copy of what it needs).
class Node final {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  bool is_directory() const { return is_directory_; }
  const std::string& name() const { return name_; }  // "" for the root
  Node* parent() const { return parent_; }

  // The last-write time dates the entry's directory record.
  Timestamp mtime() const { return mtime_; }
  void set_mtime(Timestamp t) { mtime_ = t; }
  // Recorded with the ISO 9660 "existence" flag, which Windows shows as
  // hidden.
  bool hidden() const { return hidden_; }
  void set_hidden(bool hidden) { hidden_ = hidden; }

  // Files only: the data and its size (the source's size()).
  const std::shared_ptr<DataSource>& source() const { return source_; }
  uint64_t size() const { return source_ ? source_->size() : 0; }

  // Directories only. Children stay in the order they were added; the
  // layout sorts them as each tree's rules require.
  const std::vector<std::unique_ptr<Node>>& children() const;
  // The child with exactly this name, or null. Constant time.
  Node* Find(const std::string& name) const;

  // Adds a child directory or file. Fails (null, *status kExists) when the
  // name is taken, kInvalidArgument for an empty name, one holding '/' or a
  // NUL, "." or "..", or when this node is a file. `status` may be null.
  Node* AddDirectory(const std::string& name, Timestamp mtime,
                     Status* status = nullptr);
  Node* AddFile(const std::string& name, std::shared_ptr<DataSource> source,
                Timestamp mtime, Status* status = nullptr);
  // Removes and destroys the child with this name; false when there is none.
  bool Remove(const std::string& name);

  // "/" for the root, "/a/b" below it (source names).
  std::string Path() const;

 private:
  friend class Tree;
  Node(bool is_directory, std::string name, Node* parent);
  Node* Adopt(std::unique_ptr<Node> child, Status* status);

  // A directory's children and their index by name. Only directories hold
  // one: an image of 200,000 files keeps 200,000 nodes, and a file's node
  // would otherwise carry an empty list and index.
  struct Folder;

  const std::string name_;
  Node* const parent_;
  Timestamp mtime_;
  const bool is_directory_;
  bool hidden_ = false;
  std::shared_ptr<DataSource> source_;
  std::unique_ptr<Folder> folder_;
};

struct ScanOptions {
  // Names beginning with '.' are POSIX's hidden files; when included they
  // are flagged hidden in the image.
  bool include_hidden = true;
  // Symbolic links are followed when true (to files and directories
  // alike), else skipped.
  bool follow_symlinks = true;
  // What source_policy.h leaves out (FIFOs, sockets, devices, links to
  // nothing or to a folder above) is skipped and told here, when set.
  std::function<void(const std::string& path, SourceKind kind)> left_out;
};

class Tree final {
 public:
  Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Node* root() { return root_.get(); }
  const Node* root() const { return root_.get(); }

  // The directory at `path` ("a/b" or "/a/b", '/' or '\\' between names),
  // created with `mtime` where missing. Fails when a component is a file.
  Node* MakeDirectories(const std::string& path, Timestamp mtime,
                        Status* status = nullptr);
  // The node at `path`, or null.
  Node* Lookup(const std::string& path) const;

  // Adds everything inside the POSIX directory `directory` (not the
  // directory itself) below `into`, recursively, with each entry's mtime.
  // Names that already exist in `into` are merged (directories) or fail
  // with kExists (files). Sources are FileSources: no file is read now.
  static Status AddDirectoryContents(const std::string& directory, Node* into,
                                     const ScanOptions& options = {});
  // Adds the POSIX file or directory `path` (a directory with its contents)
  // to `into` under its own base name.
  static Status AddPath(const std::string& path, Node* into,
                        const ScanOptions& options = {});

 private:
  std::unique_ptr<Node> root_;
};

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_TREE_H_
