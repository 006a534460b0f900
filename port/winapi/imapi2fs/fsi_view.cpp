#include "fsi_view.h"

#include <imapi2fserror.h>

#include <algorithm>
#include <set>
#include <vector>

namespace winapi {
namespace imapi2fs {
namespace {

// A handle is the owning pointer of its node, in its directory (or the
// tree's root): MakeSource can then keep the node.
using NodeRef = FsiNodeRef;
const NodeRef& RefOf(iso9660::TreeView::Handle handle) {
  return *static_cast<const NodeRef*>(handle);
}

bool HasWholeKeys(const FsiFolder& folder) {
  for (const NodeRef& child : folder.children()) {
    if (IsWholeKey(child->key)) return true;
  }
  return false;
}

// Which children repeat an earlier sibling's name in the layout's UTF-8.
// Keys are those names but for whole keys: without any, the index tells
// (it keeps the first child of a key).
std::vector<bool> RepeatedNames(const FsiFolder& folder) {
  const auto& children = folder.children();
  std::vector<bool> repeated(children.size(), false);
  if (HasWholeKeys(folder)) {
    std::set<std::string> seen;
    for (size_t i = 0; i < children.size(); ++i) {
      repeated[i] = !seen.insert(EngineNameOfKey(children[i]->key)).second;
    }
  } else {
    for (size_t i = 0; i < children.size(); ++i) repeated[i] = folder.Find(children[i]->key) != i;
  }
  return repeated;
}

}  // namespace

// A found file read from the path its node was found at, with the size
// it was found with (the size its layout gave it): a found node's key,
// folder and size never change. One of these per file with data lives as
// long as the image, so it holds no more than its node: the engine's own
// file source exists only while the file is read.
class FoundFileSource final : public iso9660::DataSource {
 public:
  explicit FoundFileSource(NodeRef node) : node_(std::move(node)) {}

  uint64_t size() const override { return node_->found_size; }
  iso9660::Status ReadAt(uint64_t offset, void* buffer, size_t length) override {
    return File().ReadAt(offset, buffer, length);
  }
  int NativeDescriptor(iso9660::Status* status) override { return File().NativeDescriptor(status); }
  void Release() override { file_.reset(); }

 private:
  iso9660::DataSource& File() {
    if (!file_) {
      file_ = std::make_unique<std::shared_ptr<iso9660::FileSource>>(
          iso9660::FileSource::WithSize(node_->FoundPath(), node_->found_size));
    }
    return **file_;
  }

  const NodeRef node_;
  // A pointer's worth while closed, rather than a shared pointer's two.
  std::unique_ptr<std::shared_ptr<iso9660::FileSource>> file_;
};

HRESULT CheckForLayout(const FsiNode& root, uint64_t max_file_size) {
  const FsiFolder& folder = *root.folder;
  const std::vector<bool> repeated = RepeatedNames(folder);
  for (size_t i = 0; i < folder.children().size(); ++i) {
    const FsiNode& child = *folder.children()[i];
    if (child.directory) {
      if (repeated[i]) return IMAPI_E_FSI_INTERNAL_ERROR;
      const HRESULT hr = CheckForLayout(child, max_file_size);
      if (FAILED(hr)) return hr;
      continue;
    }
    if (!child.HasData()) return IMAPI_E_DATA_STREAM_READ_FAILURE;
    if (child.DataSize() >= max_file_size) return IMAPI_E_DATA_TOO_BIG;
    if (repeated[i]) return IMAPI_E_FSI_INTERNAL_ERROR;
  }
  return S_OK;
}

FsiView::FsiView(const FsiNodeRef& root)
    : root_(root), found_sources_(std::make_shared<std::deque<FoundFileSource>>()) {}

FsiView::~FsiView() = default;

iso9660::Status FsiView::Root(Entry* out) const {
  out->handle = &root_;
  out->name.clear();
  out->is_directory = true;
  out->hidden = false;
  out->mtime = root_->modified();
  out->size = 0;
  return iso9660::Status();
}

size_t FsiView::ChildCount(Handle folder) const {
  return RefOf(folder)->folder->children().size();
}

iso9660::Status FsiView::Child(Handle folder, size_t index, Entry* out) const {
  const NodeRef& child = RefOf(folder)->folder->children()[index];
  out->handle = &child;
  if (IsWholeKey(child->key)) {
    out->name = EngineNameOfKey(child->key);
  } else {
    out->name.assign(child->key);
  }
  out->is_directory = child->directory;
  out->hidden = child->hidden;
  out->mtime = child->modified();
  out->size = child->directory ? 0 : child->DataSize();
  return iso9660::Status();
}

iso9660::TreeView::Handle FsiView::Lookup(const std::string& path) const {
  const NodeRef* at = &root_;
  size_t begin = 0;
  while (at != nullptr && begin < path.size()) {
    const size_t end = std::min(path.find_first_of("/\\", begin), path.size());
    if (end > begin) {
      const std::string part = path.substr(begin, end - begin);
      const NodeRef* next = nullptr;
      if ((*at)->folder) {
        for (const NodeRef& child : (*at)->folder->children()) {
          if (EngineNameOfKey(child->key) == part) {
            next = &child;
            break;
          }
        }
      }
      at = next;
    }
    begin = end + 1;
  }
  return at;
}

std::shared_ptr<iso9660::DataSource> FsiView::MakeSource(Handle file, uint64_t) const {
  const NodeRef& node = RefOf(file);
  if (node->data()) return node->data();
  found_sources_->emplace_back(node);
  return std::shared_ptr<iso9660::DataSource>(found_sources_, &found_sources_->back());
}

}  // namespace imapi2fs
}  // namespace winapi
