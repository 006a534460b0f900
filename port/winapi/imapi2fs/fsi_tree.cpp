#include "fsi_tree.h"

#include <imapi2fserror.h>

#include <winapi/path.h>

namespace winapi {
namespace imapi2fs {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::shared_ptr<FsiNode> FromEngine(const iso9660::Node& source, std::wstring name) {
  auto node = std::make_shared<FsiNode>(std::move(name), source.is_directory());
  node->created = node->accessed = node->modified = source.mtime();
  node->hidden = source.hidden();
  node->data = source.source();
  for (const std::unique_ptr<iso9660::Node>& child : source.children()) {
    std::shared_ptr<FsiNode> copy = FromEngine(*child, NameFromUtf8(child->name()));
    copy->parent = node.get();
    // The engine's names are unique within a directory, and so are their
    // wide forms: no check needed.
    node->index.emplace(copy->name, copy.get());
    node->children.push_back(std::move(copy));
  }
  return node;
}

}  // namespace

FsiNode::~FsiNode() {
  // Items may outlive their parent; they must not point at it.
  for (const std::shared_ptr<FsiNode>& child : children) child->parent = nullptr;
}

FsiTree::FsiTree() : root(std::make_shared<FsiNode>(std::wstring(), true)) {}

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
  auto exact = directory.index.find(name);
  if (exact != directory.index.end()) return exact->second;
  for (const std::shared_ptr<FsiNode>& child : directory.children) {
    if (NamesEqualNoCase(child->name, name)) return child.get();
  }
  return nullptr;
}

bool SplitItemPath(const std::wstring& path, std::vector<std::wstring>* names) {
  names->clear();
  std::wstring current;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      // A leading or trailing separator is tolerated; one in the middle
      // of two others is an empty name.
      if (current.empty()) {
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

HRESULT Attach(FsiNode* directory, std::shared_ptr<FsiNode> child) {
  if (directory->index.count(child->name) != 0) return IMAPI_E_DUP_NAME;
  child->parent = directory;
  directory->index.emplace(child->name, child.get());
  directory->children.push_back(std::move(child));
  return S_OK;
}

void Detach(FsiNode* directory, const std::wstring& name) {
  auto found = directory->index.find(name);
  if (found == directory->index.end()) return;
  FsiNode* target = found->second;
  directory->index.erase(found);
  for (auto it = directory->children.begin(); it != directory->children.end(); ++it) {
    if (it->get() == target) {
      target->parent = nullptr;
      directory->children.erase(it);
      break;
    }
  }
}

std::wstring FullPath(const FsiNode& node) {
  if (node.parent == nullptr) return node.name.empty() ? L"\\" : L"\\" + node.name;
  std::wstring path;
  for (const FsiNode* n = &node; n != nullptr && n->parent != nullptr; n = n->parent) {
    path.insert(0, L"\\" + n->name);
  }
  return path;
}

void CountBelow(const FsiNode& node, long* files, long* directories) {
  for (const std::shared_ptr<FsiNode>& child : node.children) {
    if (child->directory) {
      ++*directories;
      CountBelow(*child, files, directories);
    } else {
      ++*files;
    }
  }
}

std::shared_ptr<FsiNode> ScanDirectory(const std::string& posix_dir, const std::wstring& name,
                                       iso9660::Status* status) {
  // The engine's scanner already knows links, loops and hidden names; a
  // scratch tree of its own is the price of reusing it, and is gone again
  // once copied.
  iso9660::Tree scratch;
  *status = iso9660::Tree::AddDirectoryContents(posix_dir, scratch.root());
  if (!status->ok()) return nullptr;
  return FromEngine(*scratch.root(), name);
}

HRESULT CopyToEngine(const FsiNode& node, iso9660::Node* into, uint64_t max_file_size) {
  for (const std::shared_ptr<FsiNode>& child : node.children) {
    iso9660::Status status;
    const std::string name = NameToUtf8(child->name);
    iso9660::Node* made;
    if (child->directory) {
      made = into->AddDirectory(name, child->modified, &status);
    } else {
      if (!child->data) return IMAPI_E_DATA_STREAM_READ_FAILURE;
      if (child->data->size() >= max_file_size) return IMAPI_E_DATA_TOO_BIG;
      made = into->AddFile(name, child->data, child->modified, &status);
    }
    if (made == nullptr) return IMAPI_E_FSI_INTERNAL_ERROR;
    made->set_hidden(child->hidden);
    if (child->directory) {
      const HRESULT hr = CopyToEngine(*child, made, max_file_size);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

}  // namespace imapi2fs
}  // namespace winapi
