// The tree behind a file-system image object: its directories and files
// under their Windows names, each file with the source its bytes will be
// read from. Private to imapi2fs/.
//
// One FsiTree per image object; its items (fsi_items.h) hold the tree and
// one node each. Every node is reached under the tree's mutex, which the
// item objects take for each call: the tree is one object to its callers,
// as the image's members are.
//
// A tree of a few hundred thousand files is held while it is burned, so a
// node keeps only what a file needs: its name in the form that costs
// least (name keys below), one time unless its three were set apart, and
// for a file found by a scan only the folder it was found in and its size;
// what few nodes have lies in a block of its own.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_TREE_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_TREE_H_

#include <objbase.h>

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <iso9660/data_source.h>
#include <iso9660/timestamp.h>

#include "fsi_names.h"

namespace winapi {
namespace imapi2fs {

struct FsiNode;

// An owning pointer to a node, its count in the node: a shared pointer
// would add a control block to every node and double every child's slot.
// Items, directories and the image's sources share nodes through it, from
// any thread.
class FsiNodeRef {
 public:
  FsiNodeRef() = default;
  FsiNodeRef(std::nullptr_t) {}
  // Takes a reference of its own to `node` (which may be null).
  explicit FsiNodeRef(FsiNode* node);
  FsiNodeRef(const FsiNodeRef& other) : FsiNodeRef(other.node_) {}
  FsiNodeRef(FsiNodeRef&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  FsiNodeRef& operator=(FsiNodeRef other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~FsiNodeRef();

  FsiNode* get() const { return node_; }
  FsiNode* operator->() const { return node_; }
  FsiNode& operator*() const { return *node_; }
  explicit operator bool() const { return node_ != nullptr; }
  friend bool operator==(const FsiNodeRef& a, const FsiNodeRef& b) { return a.node_ == b.node_; }
  friend bool operator!=(const FsiNodeRef& a, const FsiNodeRef& b) { return a.node_ != b.node_; }

 private:
  FsiNode* node_ = nullptr;
};

// A directory's children in the order they came, and an index of them by
// exact name.
class FsiFolder {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  const std::vector<FsiNodeRef>& children() const { return children_; }
  // The position of the child whose key is `key`, or kNone.
  size_t Find(std::string_view key) const;
  // Appends `child`; a key already indexed keeps its first child (a scan
  // may meet two source names with one Windows name).
  void Add(FsiNodeRef child);
  void RemoveAt(size_t position);
  // Empties the folder, its children still pointing at it.
  std::vector<FsiNodeRef> TakeChildren();
  void ShrinkToFit() { children_.shrink_to_fit(); }

 private:
  void Index(size_t position);
  void Reindex();

  std::vector<FsiNodeRef> children_;
  // Open addressing with linear probing: position + 1 per slot (0 free), a
  // power of two of them, at most three quarters used. A hash map would
  // cost a block of some 50 bytes per child.
  std::vector<uint32_t> slots_;
  size_t used_ = 0;
};

enum class FsiTime { kCreated, kAccessed, kModified };

struct FsiNode {
  FsiNode(std::string key, bool directory);
  ~FsiNode();
  FsiNode(const FsiNode&) = delete;
  FsiNode& operator=(const FsiNode&) = delete;

  static FsiNodeRef Make(std::string key, bool directory) {
    return FsiNodeRef(new FsiNode(std::move(key), directory));
  }

  std::wstring Name() const { return NameOfKey(key); }
  iso9660::Timestamp Time(FsiTime which) const;
  void SetTime(FsiTime which, const iso9660::Timestamp& value);
  // Every time at once, as an item is stamped when it is made.
  void SetAllTimes(const iso9660::Timestamp& value);
  const iso9660::Timestamp& modified() const { return modified_; }

  // Files: the data given for them (null until given).
  const std::shared_ptr<iso9660::DataSource>& data() const;
  void set_data(std::shared_ptr<iso9660::DataSource> data);
  // Files: whether data was given or found, and its size (0 without).
  bool HasData() const { return data() != nullptr || found_in != nullptr; }
  uint64_t DataSize() const {
    return data() ? data()->size() : found_in ? found_size : 0;
  }
  // The POSIX path a found file is read from ("" for other nodes).
  std::string FoundPath() const { return found_in ? *found_in + key : std::string(); }

  const std::string key;  // "" for the root
  const bool directory;
  bool hidden = false;
  // The FsiNodeRefs to it; it is deleted with the last.
  mutable std::atomic<uint32_t> references{0};
  // Null for the root and for an item made but not yet added.
  FsiNode* parent = nullptr;
  // Files found by a scan: the folder they were found in ("/dir/", shared
  // by its files) and their size then. Their sources are made only when
  // read; data given later takes their place.
  std::shared_ptr<const std::string> found_in;
  uint64_t found_size = 0;
  // Directories only.
  std::unique_ptr<FsiFolder> folder;

 private:
  // What few nodes have, kept beside them: data a caller gave (a scan
  // gives none), and creation and last access set apart from last write.
  struct Rare {
    std::shared_ptr<iso9660::DataSource> data;
    bool times_apart = false;
    iso9660::Timestamp created;
    iso9660::Timestamp accessed;
  };
  Rare& MakeRare();

  iso9660::Timestamp modified_;
  std::unique_ptr<Rare> rare_;
};

inline FsiNodeRef::FsiNodeRef(FsiNode* node) : node_(node) {
  if (node_ != nullptr) node_->references.fetch_add(1, std::memory_order_relaxed);
}

inline FsiNodeRef::~FsiNodeRef() {
  if (node_ != nullptr && node_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete node_;
  }
}

struct FsiTree {
  FsiTree();

  std::mutex mutex;
  const FsiNodeRef root;
};

// A name one item may carry: not empty, not "." or "..", no character
// that a Windows name cannot hold (controls, " * / : < > ? \ |).
bool IsValidItemName(const std::wstring& name);

// The child of `directory` named `name`: the exact spelling first, then
// the first child equal to it without regard to case (Windows names are
// case-insensitive; an image from a POSIX tree may hold both spellings).
FsiNode* FindChild(const FsiNode& directory, const std::wstring& name);

// The owning pointer of `node`, which is in a directory.
FsiNodeRef RefTo(const FsiNode& node);

// Splits a relative path ("a\b\c", "/" accepted too) into names; false
// for an empty path or an invalid name in it.
bool SplitItemPath(const std::wstring& path, std::vector<std::wstring>* names);

// The node at `path` below `start` (IMAPI_E_ITEM_NOT_FOUND, or
// IMAPI_E_INVALID_PARAM for a malformed path, in *hr).
FsiNode* Resolve(FsiNode* start, const std::wstring& path, HRESULT* hr);

// Attaches `child` (detached) to `directory`; IMAPI_E_DUP_NAME, changing
// nothing, when the exact name is taken.
HRESULT Attach(FsiNode* directory, FsiNodeRef child);
// Detaches `child` from its directory; the item objects that hold it keep
// it, as a detached node.
void Detach(FsiNode* child);

// "\" for the root, "\a\b" below it.
std::wstring FullPath(const FsiNode& node);

// Counts of files and directories below `node` (the node itself not
// counted).
void CountBelow(const FsiNode& node, long* files, long* directories);

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_TREE_H_
