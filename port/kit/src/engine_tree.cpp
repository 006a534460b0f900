#include "engine_tree.h"

#include "kit/msgvec.h"
#include "kit_system.h"

namespace kit {
namespace {

void CopyFolder(const DirectoryTreeEntry& from, iso9660::Node* into) {
  for (const auto& child : from.children) {
    const std::string name = sys::NameToEngine(child->name);
    iso9660::Status status;
    iso9660::Node* node;
    if (child->directory) {
      node = into->AddDirectory(name, ToTimestamp(child->last_write), &status);
    } else {
      // A directory record holds a 32-bit size.
      if (child->size > 0xFFFFFFFFull) {
        Raise(KIT_E_FILE_TOO_LARGE, static_cast<DWORD>(child->size >> 32),
              static_cast<DWORD>(child->size));
      }
      std::shared_ptr<iso9660::FileSource> source =
          iso9660::FileSource::Open(child->source, &status);
      node = status.ok()
                 ? into->AddFile(name, source, ToTimestamp(child->last_write), &status)
                 : nullptr;
    }
    if (node == nullptr) {
      // The tree keeps names unique; only a source that went away since
      // the tree was made lands here.
      Raise(KIT_E_SOURCE_READ,
            status.sys_error() != 0 ? sys::Win32FromErrno(status.sys_error())
                                    : static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            0);
    }
    node->set_hidden((child->attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
    if (child->directory) CopyFolder(*child, node);
  }
}

}  // namespace

iso9660::Timestamp ToTimestamp(const FILETIME& time) {
  const int64_t ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return iso9660::TimestampFromFileTimeTicks(ticks);
}

void BuildEngineTree(const DirectoryTree& tree, iso9660::Tree* out) {
  out->root()->set_mtime(ToTimestamp(tree.root().last_write));
  CopyFolder(tree.root(), out->root());
}

}  // namespace kit
