/*
 * Builds, searches and edits the in-memory tree of an image's directories and files. Each folder
 * keeps its children in arrival order beside a hash index from a key to the first child holding
 * it; later children with the same key are found only by a pass over the list. Paths are split
 * into names and followed down one child at a time, while parent pointers, which own nothing, lead
 * back up. Nothing here locks, so the tree's mutex must already be held.
 */
#include "fsi_tree.h"

#include <imapi2fserror.h>

#include <functional>

namespace winapi {
namespace imapi2fs {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

size_t HashOf(std::string_view key) { return std::hash<std::string_view>()(key); }

}  // namespace

size_t FsiFolder::Find(std::string_view key) const {
  if (slots_.empty()) return kNone;
  // The slot count is a power of two, so the mask replaces a modulo. The probe ends because Index
  // always leaves free slots.
  const size_t mask = slots_.size() - 1;
  for (size_t i = HashOf(key) & mask; slots_[i] != 0; i = (i + 1) & mask) {
    const size_t position = slots_[i] - 1;
    if (children_[position]->key == key) return position;
  }
  return kNone;
}

void FsiFolder::Add(FsiNodeRef child) {
  // Looked up before the append, since a repeated key is stored but not indexed: after a, b, a,
  // Find("a") still gives 0.
  const bool taken = Find(child->key) != kNone;
  children_.push_back(std::move(child));
  if (!taken) Index(children_.size() - 1);
}

void FsiFolder::RemoveAt(size_t position) {
  children_.erase(children_.begin() + static_cast<ptrdiff_t>(position));
  // The positions after it moved: index them again (removal is rare, and
  // costs a pass over the folder as the erase does).
  Reindex();
}

std::vector<FsiNodeRef> FsiFolder::TakeChildren() {
  std::vector<FsiNodeRef> taken;
  taken.swap(children_);
  slots_.clear();
  used_ = 0;
  return taken;
}

// The child must already be in children_ and its key not yet indexed, as no slot is compared here.
void FsiFolder::Index(size_t position) {
  // Growth comes before the insertion: with 8 slots the sixth key fits (24 > 24 is false), and the
  // seventh (28 > 24) doubles them to 16.
  if ((used_ + 1) * 4 > slots_.size() * 3) {
    std::vector<uint32_t> old(slots_.empty() ? 8 : slots_.size() * 2, 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (uint32_t slot : old) {
      if (slot == 0) continue;
      // A slot depends on the mask, so each old entry is hashed afresh for the larger table.
      size_t i = HashOf(children_[slot - 1]->key) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = HashOf(children_[position]->key) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = static_cast<uint32_t>(position + 1);
  ++used_;
}

void FsiFolder::Reindex() {
  slots_.assign(slots_.size(), 0);
  used_ = 0;
  for (size_t position = 0; position < children_.size(); ++position) {
    // Going in list order keeps the first of equal keys indexed; a later duplicate takes over once
    // the first is removed.
    if (Find(children_[position]->key) == kNone) Index(position);
  }
}

FsiNode::FsiNode(std::string key, bool directory)
    : key(std::move(key)),
      directory(directory),
      folder(directory ? std::make_unique<FsiFolder>() : nullptr) {}

FsiNode::~FsiNode() {
  // Items may outlive their parent; they must not point at it.
  if (folder) {
    for (const FsiNodeRef& child : folder->children()) child->parent = nullptr;
  }
}

iso9660::Timestamp FsiNode::Time(FsiTime which) const {
  if (which == FsiTime::kModified || !rare_ || !rare_->times_apart) return modified_;
  return which == FsiTime::kCreated ? rare_->created : rare_->accessed;
}

void FsiNode::SetTime(FsiTime which, const iso9660::Timestamp& value) {
  // An unchanged value returns early, so no Rare block is allocated for it.
  if (Time(which) == value) return;
  Rare& rare = MakeRare();
  if (!rare.times_apart) {
    // Both take the shared time before one is changed. If all three are 10 and creation is set to
    // 5, access and modification still read 10.
    rare.created = rare.accessed = modified_;
    rare.times_apart = true;
  }
  switch (which) {
    case FsiTime::kCreated:
      rare.created = value;
      break;
    case FsiTime::kAccessed:
      rare.accessed = value;
      break;
    case FsiTime::kModified:
      modified_ = value;
      break;
  }
}

void FsiNode::SetAllTimes(const iso9660::Timestamp& value) {
  modified_ = value;
  // The block itself stays, since it may hold data; its two old times are no longer read.
  if (rare_) rare_->times_apart = false;
}

const std::shared_ptr<iso9660::DataSource>& FsiNode::data() const {
  // Static, so that a node without a Rare block can still return a reference.
  static const std::shared_ptr<iso9660::DataSource> kNone;
  return rare_ ? rare_->data : kNone;
}

void FsiNode::set_data(std::shared_ptr<iso9660::DataSource> data) {
  MakeRare().data = std::move(data);
}

FsiNode::Rare& FsiNode::MakeRare() {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

FsiTree::FsiTree() : root(FsiNode::Make(std::string(), true)) {}

bool IsValidItemName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c < 0x20) return false;
    switch (c) {
      case L'"':
      case L'*':
      case L'/':
      case L':':
      case L'<':
      case L'>':
      case L'?':
      case L'\\':
      case L'|':
        return false;
      default:
        break;
    }
  }
  return true;
}

FsiNode* FindChild(const FsiNode& directory, const std::wstring& name) {
  if (!directory.folder) return nullptr;
  const FsiFolder& folder = *directory.folder;
  const size_t exact = folder.Find(NameKey(name));
  if (exact != FsiFolder::kNone) return folder.children()[exact].get();
  // Reached whenever the exact spelling is absent, so a miss costs a pass over the whole folder.
  for (const FsiNodeRef& child : folder.children()) {
    if (KeyEqualsNoCase(child->key, name)) return child.get();
  }
  return nullptr;
}

FsiNodeRef RefTo(const FsiNode& node) {
  const FsiFolder& folder = *node.parent->folder;
  const size_t position = folder.Find(node.key);
  // The index may give an earlier sibling with the same key, hence the check by address and the
  // pass below.
  if (position != FsiFolder::kNone && folder.children()[position].get() == &node) {
    return folder.children()[position];
  }
  for (const FsiNodeRef& child : folder.children()) {
    if (child.get() == &node) return child;
  }
  return nullptr;
}

bool SplitItemPath(const std::wstring& path, std::vector<std::wstring>* names) {
  names->clear();
  std::wstring current;
  // Runs one step past the end so that the last name is closed like the others.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      // A leading or trailing separator is tolerated; one in the middle
      // of two others is an empty name.
      if (current.empty()) {
        // "\a\" passes with the one name a; "a\\b" fails at its second separator.
        if (i == 0 || i == path.size()) continue;
        return false;
      }
      if (!IsValidItemName(current)) return false;
      names->push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(path[i]);
    }
  }
  return !names->empty();
}

FsiNode* Resolve(FsiNode* start, const std::wstring& path, HRESULT* hr) {
  std::vector<std::wstring> names;
  if (!SplitItemPath(path, &names)) {
    *hr = IMAPI_E_INVALID_PARAM;
    return nullptr;
  }
  FsiNode* node = start;
  for (const std::wstring& name : names) {
    // A file in mid-path ends the search just as a missing name does.
    FsiNode* next = node->directory ? FindChild(*node, name) : nullptr;
    if (next == nullptr) {
      *hr = IMAPI_E_ITEM_NOT_FOUND;
      return nullptr;
    }
    node = next;
  }
  *hr = S_OK;
  return node;
}

HRESULT Attach(FsiNode* directory, FsiNodeRef child) {
  // Only the exact key counts, so names differing in case can stand side by side. Checked before
  // anything is changed.
  if (directory->folder->Find(child->key) != FsiFolder::kNone) return IMAPI_E_DUP_NAME;
  child->parent = directory;
  directory->folder->Add(std::move(child));
  return S_OK;
}

void Detach(FsiNode* child) {
  FsiNode* directory = child->parent;
  if (directory == nullptr) return;
  const auto& children = directory->folder->children();
  for (size_t position = 0; position < children.size(); ++position) {
    if (children[position].get() == child) {
      // Cleared first, because RemoveAt drops the directory's reference and may delete the child.
      child->parent = nullptr;
      directory->folder->RemoveAt(position);
      return;
    }
  }
}

std::wstring FullPath(const FsiNode& node) {
  if (node.parent == nullptr) return node.key.empty() ? L"\\" : L"\\" + node.Name();
  std::wstring path;
  // Climbs from the node, putting each name in front: "\b", then "\a\b". The root has no parent
  // and adds nothing.
  for (const FsiNode* n = &node; n != nullptr && n->parent != nullptr; n = n->parent) {
    path.insert(0, L"\\" + n->Name());
  }
  return path;
}

// Adds to the caller's counters without resetting them, which lets the recursion share one pair;
// they must be set beforehand.
void CountBelow(const FsiNode& node, long* files, long* directories) {
  if (!node.folder) return;
  for (const FsiNodeRef& child : node.folder->children()) {
    if (child->directory) {
      ++*directories;
      CountBelow(*child, files, directories);
    } else {
      ++*files;
    }
  }
}

}  // namespace imapi2fs
}  // namespace winapi
