/*
 * Holds a tree of named files and directories in memory, built by hand or filled from folders on
 * disk. A directory owns its children in a list that keeps the order of adding, and indexes the
 * same nodes by name for quick lookup; the two must change together. New children pass through
 * Adopt, which checks the name and refuses duplicates. Scans of the disk go through a visitor that
 * keeps a stack of open directories and adds each entry to the top one.
 */
#include "iso9660/tree.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "iso9660/source_policy.h"
#include "iso9660/source_walk.h"
#include "native_file.h"
#include "path_parts.h"

namespace iso9660 {
namespace {

// Path() joins names with "/", so a name holding one would look like two levels.
bool ValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Lets callers pass a null status when they don't care why a call failed.
void SetStatus(Status* out, Status value) {
  if (out) *out = std::move(value);
}

// Fills a tree from a walk of a folder: each folder the walk enters is the
// one its entries go into.
class TreeFiller final : public SourceVisitor {
 public:
  // The target stays at the bottom of the stack, and `options` is kept by reference, so it must
  // outlive the filler.
  TreeFiller(Node* into, const ScanOptions& options) : options_(options), folders_{into} {}

  Status Folder(const std::string& /*path*/, SourceEntry* entry, bool* enter) override {
    const bool hidden = entry->name[0] == '.';
    // Returns with `enter` still false, so the walk skips everything below a hidden folder and
    // makes no Leave call for it.
    if (hidden && !options_.include_hidden) return Status();
    Node* dir = nullptr;
    Status status = FolderIn(folders_.back(), entry->name, entry->stat.modified, hidden, &dir);
    if (!status.ok()) return status;
    // The push is matched by the pop in Leave, which the walk calls only for folders it was told
    // to enter.
    folders_.push_back(dir);
    *enter = true;
    return Status();
  }
  void Leave() override { folders_.pop_back(); }

  Status File(const std::string& path, SourceEntry* entry) override {
    const bool hidden = entry->name[0] == '.';
    if (hidden && !options_.include_hidden) return Status();
    return AddFileTo(folders_.back(), entry->name, path, entry->stat, hidden);
  }

  void LeftOut(const std::string& path, SourceKind kind) override {
    if (options_.left_out) options_.left_out(path, kind);
  }

  // The directory `name` of `into`, made when missing; a file of that name
  // is a conflict.
  static Status FolderIn(Node* into, const std::string& name, Timestamp mtime, bool hidden,
                         Node** dir) {
    Status status;
    *dir = into->Find(name);
    // An existing directory is reused with its time and hidden flag unchanged, so several scans
    // can merge into one tree.
    if (*dir == nullptr) {
      *dir = into->AddDirectory(name, mtime, &status);
      if (*dir == nullptr) return status;
      (*dir)->set_hidden(hidden);
    } else if (!(*dir)->is_directory()) {
      return Status(StatusCode::kExists, "a file and a directory both named " + (*dir)->Path());
    }
    return Status();
  }

  static Status AddFileTo(Node* into, const std::string& name, const std::string& path,
                          const SourceStat& st, bool hidden) {
    Status status;
    // Unlike directories, files don't merge: a name already taken comes back as an error and ends
    // the scan.
    Node* file = into->AddFile(name, FileSource::WithSize(path, st.size), st.modified, &status);
    if (file == nullptr) return status;
    file->set_hidden(hidden);
    return Status();
  }

 private:
  const ScanOptions& options_;
  std::vector<Node*> folders_;
};

}  // namespace

// The list owns the nodes and gives their order; the slots only point to them, so a node must
// leave the index before it is destroyed.
struct Node::Folder {
  std::vector<std::unique_ptr<Node>> children;

  Node* Find(std::string_view name) const {
    // With no slots the mask would wrap around to the largest value. Otherwise the probe ends,
    // because at least a quarter of the slots is empty.
    if (slots.empty()) return nullptr;
    const size_t mask = slots.size() - 1;
    for (size_t i = Hash(name) & mask; slots[i] != nullptr; i = (i + 1) & mask) {
      if (slots[i]->name_ == name) return slots[i];
    }
    return nullptr;
  }
  // `node`'s name must not be indexed yet.
  void Insert(Node* node) {
    // Also makes the first 8 slots, as 4 > 0. Those take 6 names; for the seventh, 28 > 24 doubles
    // them to 16.
    if ((used + 1) * 4 > slots.size() * 3) Grow();
    Place(node);
    ++used;
  }
  void Erase(Node* node) {
    // The node must be in the index, and its name must still be the one it was placed under, or
    // the search below would not find it.
    const size_t mask = slots.size() - 1;
    size_t i = Hash(node->name_) & mask;
    while (slots[i] != node) i = (i + 1) & mask;
    slots[i] = nullptr;
    --used;
    // Entries after the hole may have probed past it: place them again.
    for (i = (i + 1) & mask; slots[i] != nullptr; i = (i + 1) & mask) {
      // If two names hash to slot 3, the second sits in slot 4; with slot 3 merely emptied, Find
      // would stop there and miss it.
      Node* moved = slots[i];
      slots[i] = nullptr;
      Place(moved);
    }
  }

 private:
  static size_t Hash(std::string_view name) { return std::hash<std::string_view>()(name); }
  void Place(Node* node) {
    const size_t mask = slots.size() - 1;
    size_t i = Hash(node->name_) & mask;
    while (slots[i] != nullptr) i = (i + 1) & mask;
    slots[i] = node;
  }
  void Grow() {
    // The size stays a power of two, which the masks rely on. A name's slot depends on the mask,
    // so the nodes are placed anew rather than copied across.
    std::vector<Node*> old(std::max<size_t>(8, slots.size() * 2), nullptr);
    old.swap(slots);
    for (Node* node : old) {
      if (node != nullptr) Place(node);
    }
  }

  // Open addressing with linear probing over the children themselves (a
  // pointer a slot, a power of two of them, at most three quarters used):
  // a hash map would add a block of some 50 bytes per child.
  std::vector<Node*> slots;
  size_t used = 0;
};

Node::~Node() = default;

Node::Node(bool is_directory, std::string name, Node* parent)
    : name_(std::move(name)),
      parent_(parent),
      is_directory_(is_directory),
      folder_(is_directory ? new Folder : nullptr) {}

const std::vector<std::unique_ptr<Node>>& Node::children() const {
  // Files share this one empty list, so callers can loop over any node's children without asking
  // what it is.
  static const std::vector<std::unique_ptr<Node>> kNone;
  return folder_ ? folder_->children : kNone;
}

Node* Node::Find(const std::string& name) const {
  return folder_ ? folder_->Find(name) : nullptr;
}

// Takes ownership in any case: a refused child is destroyed on return, and the caller gets null
// with the reason in `status`.
Node* Node::Adopt(std::unique_ptr<Node> child, Status* status) {
  if (!is_directory_) {
    SetStatus(status, Status(StatusCode::kNotADirectory,
                             Path() + " is a file, not a directory"));
    return nullptr;
  }
  if (!ValidName(child->name_)) {
    SetStatus(status, Status(StatusCode::kInvalidArgument,
                             "invalid name \"" + child->name_ + "\""));
    return nullptr;
  }
  Node* raw = child.get();
  if (folder_->Find(raw->name_) != nullptr) {
    // The new node's Path() already works here, since its parent was set when it was constructed.
    SetStatus(status, Status(StatusCode::kExists,
                             "already in the tree: " + raw->Path()));
    return nullptr;
  }
  folder_->Insert(raw);
  folder_->children.push_back(std::move(child));
  SetStatus(status, Status());
  return raw;
}

Node* Node::AddDirectory(const std::string& name, Timestamp mtime,
                         Status* status) {
  std::unique_ptr<Node> child(new Node(true, name, this));
  child->mtime_ = mtime;
  return Adopt(std::move(child), status);
}

Node* Node::AddFile(const std::string& name,
                    std::shared_ptr<DataSource> source, Timestamp mtime,
                    Status* status) {
  if (!source) {
    SetStatus(status, Status(StatusCode::kInvalidArgument,
                             "file " + name + " has no source"));
    return nullptr;
  }
  std::unique_ptr<Node> child(new Node(false, name, this));
  child->mtime_ = mtime;
  child->source_ = std::move(source);
  return Adopt(std::move(child), status);
}

bool Node::Remove(const std::string& name) {
  Node* victim = Find(name);
  if (victim == nullptr) return false;
  // Must come before the list erase, which destroys the node whose name and address the index
  // still needs.
  folder_->Erase(victim);
  auto& children = folder_->children;
  for (auto c = children.begin(); c != children.end(); ++c) {
    if (c->get() == victim) {
      // Destroys the node with all below it, so pointers into that subtree end here; the remaining
      // children keep their order.
      children.erase(c);
      break;
    }
  }
  return true;
}

std::string Node::Path() const {
  if (parent_ == nullptr) return "/";
  std::vector<const Node*> chain;
  // Climbs to the root, which is left out because its name is empty, and then joins the names in
  // reverse: "/a/b" for b in a.
  for (const Node* n = this; n->parent_ != nullptr; n = n->parent_) {
    chain.push_back(n);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += "/" + (*it)->name_;
  }
  return path;
}

Tree::Tree() : root_(new Node(true, "", nullptr)) {}

// Reuses the directories that exist and makes the others with `mtime`. A failure midway leaves
// those already made in the tree.
Node* Tree::MakeDirectories(const std::string& path, Timestamp mtime,
                            Status* status) {
  Node* at = root_.get();
  for (const std::string& part : SplitPath(path)) {
    Node* next = at->Find(part);
    if (next == nullptr) {
      next = at->AddDirectory(part, mtime, status);
      if (next == nullptr) return nullptr;
    } else if (!next->is_directory()) {
      SetStatus(status, Status(StatusCode::kNotADirectory,
                               next->Path() + " is a file"));
      return nullptr;
    }
    at = next;
  }
  SetStatus(status, Status());
  return at;
}

Node* Tree::Lookup(const std::string& path) const {
  Node* at = root_.get();
  for (const std::string& part : SplitPath(path)) {
    // Find on a file gives null, so a path that goes on below a file is simply not found.
    at = at->Find(part);
    if (at == nullptr) return nullptr;
  }
  return at;
}

Status Tree::AddDirectoryContents(const std::string& directory, Node* into,
                                  const ScanOptions& options) {
  if (into == nullptr || !into->is_directory()) {
    return Status(StatusCode::kNotADirectory, "target is not a directory");
  }
  // Entries are added as the walk meets them, so an error leaves the tree partly filled.
  TreeFiller filler(into, options);
  return WalkSourceFolder(directory, &filler, {options.follow_symlinks});
}

Status Tree::AddPath(const std::string& path, Node* into,
                     const ScanOptions& options) {
  if (into == nullptr || !into->is_directory()) {
    return Status(StatusCode::kNotADirectory, "target is not a directory");
  }
  // Trailing slashes would leave the name empty: "a/b//" becomes "a/b" with the name "b". A lone
  // "/" stays and is refused below for having no name.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  const std::string name =
      slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (!ValidName(name)) {
    return Status(StatusCode::kInvalidArgument, "no name in path " + path);
  }
  SourceStat st;
  int err = 0;
  const SourceKind kind = ExamineSourcePath(trimmed, &st, &err);
  // Comes before the error checks, so a link that isn't followed counts as success even when its
  // target is gone.
  if (st.link && !options.follow_symlinks) return Status();
  if (kind == SourceKind::kUnreadable) {
    return Status(err == ENOENT ? StatusCode::kNotFound : StatusCode::kIo,
                  "cannot stat " + trimmed + ": " + native::ErrorText(err), err);
  }
  if (!IsIncluded(kind)) {
    if (options.left_out) options.left_out(trimmed, kind);
    return Status();
  }
  // Asked for by name: it goes in even when hidden entries are left out.
  const bool hidden = name[0] == '.';
  if (kind == SourceKind::kFile) return TreeFiller::AddFileTo(into, name, trimmed, st, hidden);
  Node* dir = nullptr;
  Status status = TreeFiller::FolderIn(into, name, st.modified, hidden, &dir);
  if (!status.ok()) return status;
  // The filler starts at the new directory, so the folder's contents land under its name and not
  // directly in `into`.
  TreeFiller filler(dir, options);
  return WalkSourceFolder(trimmed, &filler, {options.follow_symlinks});
}

}  // namespace iso9660
