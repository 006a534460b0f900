// The tree behind a file-system image object: its directories and files
// under their Windows names, each file with the source its bytes will be
// read from. Private to imapi2fs/.
//
// One FsiTree per image object; its items (fsi_items.h) hold the tree and
// one node each. Every node is reached under the tree's mutex, which the
// item objects take for each call: the tree is one object to its callers,
// as the image's members are.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_TREE_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_TREE_H_

#include <objbase.h>

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <iso9660/data_source.h>
#include <iso9660/timestamp.h>
#include <iso9660/tree.h>

namespace winapi {
namespace imapi2fs {

struct FsiNode : std::enable_shared_from_this<FsiNode> {
  FsiNode(std::wstring name, bool directory) : name(std::move(name)), directory(directory) {}
  ~FsiNode();
  FsiNode(const FsiNode&) = delete;
  FsiNode& operator=(const FsiNode&) = delete;

  const std::wstring name;  // "" for the root
  const bool directory;
  // Null for the root and for an item made but not yet added.
  FsiNode* parent = nullptr;
  iso9660::Timestamp created;
  iso9660::Timestamp accessed;
  iso9660::Timestamp modified;
  bool hidden = false;
  // Files: where the bytes come from (null until data is given).
  std::shared_ptr<iso9660::DataSource> data;

  // Directories: children in the order they came, and by exact name.
  std::vector<std::shared_ptr<FsiNode>> children;
  std::unordered_map<std::wstring, FsiNode*> index;
};

struct FsiTree {
  FsiTree();

  std::mutex mutex;
  const std::shared_ptr<FsiNode> root;
};

// A name one item may carry: not empty, not "." or "..", no character
// that a Windows name cannot hold (controls, " * / : < > ? \ |).
bool IsValidItemName(const std::wstring& name);

// The child of `directory` named `name`: the exact spelling first, then
// the first child equal to it without regard to case (Windows names are
// case-insensitive; an image from a POSIX tree may hold both spellings).
FsiNode* FindChild(const FsiNode& directory, const std::wstring& name);

// Splits a relative path ("a\b\c", "/" accepted too) into names; false
// for an empty path or an invalid name in it.
bool SplitItemPath(const std::wstring& path, std::vector<std::wstring>* names);

// The node at `path` below `start` (IMAPI_E_ITEM_NOT_FOUND, or
// IMAPI_E_INVALID_PARAM for a malformed path, in *hr).
FsiNode* Resolve(FsiNode* start, const std::wstring& path, HRESULT* hr);

// Attaches `child` (detached) to `directory`; IMAPI_E_DUP_NAME, changing
// nothing, when the exact name is taken.
HRESULT Attach(FsiNode* directory, std::shared_ptr<FsiNode> child);
// Detaches the child with exactly this name; the item objects that hold it
// keep it, as a detached node.
void Detach(FsiNode* directory, const std::wstring& name);

// "\" for the root, "\a\b" below it.
std::wstring FullPath(const FsiNode& node);

// Counts of files and directories below `node` (the node itself not
// counted).
void CountBelow(const FsiNode& node, long* files, long* directories);

// The POSIX directory `posix_dir` as a detached node tree: the directory
// with all its contents, each file a source read only when its sectors are
// asked for. Fails with the scan's status.
std::shared_ptr<FsiNode> ScanDirectory(const std::string& posix_dir,
                                       const std::wstring& name,
                                       iso9660::Status* status);

// Copies `node`'s children into the engine's `into` (names in UTF-8).
// A file of `max_file_size` bytes or more, or without data, fails.
HRESULT CopyToEngine(const FsiNode& node, iso9660::Node* into,
                     uint64_t max_file_size);

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_TREE_H_
