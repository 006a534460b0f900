// DirectoryTree: the mastering kit's in-memory tree of an image's files.
//
// A tree is built from source/destination pairs (a file or folder on disk and
// the folder inside the image that receives it), merged with other trees, and
// handed to CDFSBuildImageFile. Nothing is read from the sources but their
// names, sizes, times and attributes until the image is written.
//
// Trees are not locked: one thread at a time per tree.
#ifndef ZARAZOD_PORT_KIT_DIRECTORY_TREE_H_
#define ZARAZOD_PORT_KIT_DIRECTORY_TREE_H_

#include <windows.h>

#include <stdint.h>

#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

class DirectoryTreeEntry;
// Frees an entry of a tree (entries are made by the kit only).
struct DirectoryTreeEntryDelete {
  void operator()(DirectoryTreeEntry* entry) const;
};
using DirectoryTreeEntryPtr = std::unique_ptr<DirectoryTreeEntry, DirectoryTreeEntryDelete>;
using DirectoryTreeChildren = std::vector<DirectoryTreeEntryPtr>;

// One file or folder of the image.
//
// A tree may hold hundreds of thousands of these, so an entry is one block:
// its fields, then its name in the engine's UTF-8, then only what that name
// cannot give back (the source's own bytes, or a wide name that does not
// survive the trip through UTF-8). A file keeps no list of children.
class DirectoryTreeEntry {
 public:
  DirectoryTreeEntry(const DirectoryTreeEntry&) = delete;
  DirectoryTreeEntry& operator=(const DirectoryTreeEntry&) = delete;
  ~DirectoryTreeEntry();

  // The name inside the image: the source's own name, or the name a
  // destination path gives a folder.
  std::wstring name() const;
  // The same name as the engine takes it (kit::sys::NameToEngine of name()).
  std::string_view engine_name() const {
    return std::string_view(text(), engine_size_);
  }
  bool directory() const { return (flags_ & kDirectory) != 0; }
  uint64_t size() const { return directory() ? 0 : size_; }
  // Last write of the source (of the tree's build for folders it made).
  FILETIME last_write() const { return last_write_; }
  DWORD attributes() const { return attributes_; }
  // Kept in the kit's order: case-insensitive by name, then exact. Empty
  // for a file.
  const DirectoryTreeChildren& children() const;

  // POSIX path of the source; empty for a folder the tree made itself.
  std::string SourcePath() const;

  // The child called `name` (case-insensitive), or null.
  DirectoryTreeEntry* Find(const std::wstring& child_name) const;

 private:
  friend class DirectoryTree;
  friend struct DirectoryTreeEntryAccess;

  enum : uint8_t {
    kDirectory = 1,
    kOwnSourceName = 2,  // the source's name differs from engine_name()
    kOwnWideName = 4,    // name() is not what engine_name() reads back as
    kAsciiName = 8,      // name() is engine_name(), byte for character
  };

  // No name and no source yet: a tree's root as it stays, or the start of
  // an entry the kit makes in a block of its own size.
  DirectoryTreeEntry(bool directory, FILETIME last_write, DWORD attributes);

  const char* text() const { return reinterpret_cast<const char*>(this) + kTextOffset; }
  char* text() { return reinterpret_cast<char*>(this) + kTextOffset; }

  union {
    uint64_t size_;                    // a file's
    DirectoryTreeChildren* children_;  // a folder's, made with its first child
  };
  FILETIME last_write_;
  // The folder the source was listed in, by its number in the process's
  // table of source folders (port/kit/src/source_folders.h); 0 for a folder the
  // tree made itself (a destination's folders, the root).
  uint32_t source_folder_;
  DWORD attributes_;
  uint16_t engine_size_;
  uint8_t flags_;
  // The names begin here and run on into the rest of the entry's block:
  // a file with a name of 13 bytes takes 40, a 48-byte block of malloc's.
  char text_[5];

  static const size_t kTextOffset;
};

// Why a walk left a source out (DirectoryTreeSkip::reason).
constexpr DWORD DT_SKIP_FIFO = 1;
constexpr DWORD DT_SKIP_SOCKET = 2;
constexpr DWORD DT_SKIP_DEVICE = 3;
constexpr DWORD DT_SKIP_DANGLING_LINK = 4;  // the link leads nowhere
constexpr DWORD DT_SKIP_LINK_LOOP = 5;      // back to a folder above, or in a circle
constexpr DWORD DT_SKIP_KERNEL_FILE = 7;    // made up as read (/proc, /sys): size unknown
// Not left out by choice: a folder that cannot be listed or a file that
// cannot be read. A tree holding one must not be burned (`error` says why).
constexpr DWORD DT_SKIP_UNREADABLE = 6;

// One source the walk did not put in the tree.
struct DirectoryTreeSkip {
  std::wstring source;  // Windows path
  DWORD reason = 0;     // DT_SKIP_...
  DWORD error = 0;      // Win32 code, for DT_SKIP_UNREADABLE
};

// "a FIFO", "a link to nothing", ..., "" for an unknown reason.
const wchar_t* DirectoryTreeSkipText(DWORD reason);

class DirectoryTree {
 public:
  // An empty tree: a root folder and nothing in it.
  DirectoryTree();
  DirectoryTree(const DirectoryTree&) = delete;
  DirectoryTree& operator=(const DirectoryTree&) = delete;
  ~DirectoryTree();

  DirectoryTreeEntry& root() { return root_; }
  const DirectoryTreeEntry& root() const { return root_; }

  // Moves every entry of `other` into this tree (other is left empty).
  // Folders of the same name (case-insensitive) are merged; otherwise an
  // entry of `other` replaces one of the same name here, as a later copy
  // replaces an earlier file of that name on Windows. The entries of every
  // touched folder are sorted again.
  void Merge(DirectoryTree* other);

  // Files and folders below the root, the root not counted.
  uint64_t CountEntries() const;

  // What the walks that made this tree left out, in walk order; Merge
  // appends the other tree's.
  const std::vector<DirectoryTreeSkip>& skipped() const { return skipped_; }
  void AddSkip(DirectoryTreeSkip skip) { skipped_.push_back(std::move(skip)); }

 private:
  DirectoryTreeEntry root_;
  std::vector<DirectoryTreeSkip> skipped_;
};

// How DirectoryTreeFromPathSpec walks a source: which entries it takes.
constexpr DWORD DT_RECURSE = 0x01;       // enter sub-folders of a folder
constexpr DWORD DT_HIDDEN = 0x02;        // include hidden files and folders
constexpr DWORD DT_SYSTEM = 0x04;        // include system files and folders
constexpr DWORD DT_ARCHIVE_ONLY = 0x08;  // only files with the archive bit
// Without a destination, place the source at its own path (drive left out)
// instead of the root.
constexpr DWORD DT_MIRROR_PATH = 0x10;

// A one-entry tree for `source` (a Windows path) below `destination` (an
// absolute folder inside the image, "\" first; empty or null for none): a
// folder contributes its contents, a file itself. Sub-folders are entered
// only with DT_RECURSE (without it a folder contributes its files). Links
// are followed; FIFOs, sockets, devices, links to nothing and links back
// to a folder above are left out, and so are folders that cannot be listed
// and files that cannot be read: each is recorded in skipped(), so that the
// caller can name it (and refuse to burn an incomplete tree). Null when
// the source does not exist, a destination's folder name is longer than
// 65,535 bytes (ERROR_FILENAME_EXCED_RANGE) or memory runs out; the
// thread's last error says which.
DirectoryTree* DirectoryTreeFromPathSpec(const wchar_t* source,
                                         const wchar_t* destination,
                                         DWORD flags);

// Merges `from` into `into` (see DirectoryTree::Merge). FALSE for a null
// tree.
BOOL MergeDirectoryTree(DirectoryTree* into, DirectoryTree* from);

// Frees a tree; null is allowed.
void DestroyDirectoryTree(DirectoryTree* tree);

#endif  // ZARAZOD_PORT_KIT_DIRECTORY_TREE_H_
