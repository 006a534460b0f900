// An image's tree as the engine's reader sees it, in the form random_tree.h
// describes, and the comparison of the two. Header-only, framework-free.
#ifndef ZARAZOD_TESTS_SUPPORT_ISO_READ_TREE_H_
#define ZARAZOD_TESTS_SUPPORT_ISO_READ_TREE_H_

#include <algorithm>
#include <string>
#include <vector>

#include "iso/random_tree.h"
#include "iso9660/names.h"
#include "iso9660/reader.h"

namespace isotest {

// Every entry below the root of the tree the reader reads; false with
// `*error` set when the image cannot be walked or read.
inline bool ReadTree(iso9660::Reader* reader, TreeMap* tree, std::string* error) {
  std::string failure;
  const iso9660::Status walked = reader->Walk(
      reader->root(), [&](const std::string& path, const iso9660::Entry& entry) {
        if (entry.is_directory) {
          (*tree)[path + "/"] = "";
          return true;
        }
        std::string bytes(static_cast<size_t>(entry.size), '\0');
        size_t got = 0;
        const iso9660::Status read =
            reader->ReadFile(entry, 0, bytes.empty() ? nullptr : &bytes[0], bytes.size(), &got);
        if (!read.ok() || got != bytes.size()) {
          failure = path + ": " + read.ToString();
          return false;
        }
        (*tree)[path] = bytes;
        return true;
      });
  if (!walked.ok() || !failure.empty()) {
    *error = failure.empty() ? walked.ToString() : failure;
    return false;
  }
  return true;
}

// The tree under the names a Joliet tree records for it (the engine's
// own mapping, folder by folder): what a reader must show when the source
// names hold what Joliet cannot.
inline TreeMap JolietView(const TreeMap& tree, const iso9660::JolietOptions& options) {
  struct Child {
    std::string name;
    bool folder;
    std::string path;
  };
  std::map<std::string, std::vector<Child>> by_folder;  // "" for the root
  for (const auto& entry : tree) {
    const bool folder = entry.first.back() == '/';
    const std::string path = folder ? entry.first.substr(0, entry.first.size() - 1) : entry.first;
    const size_t slash = path.find_last_of('/');
    by_folder[slash == std::string::npos ? "" : path.substr(0, slash)].push_back(
        {slash == std::string::npos ? path : path.substr(slash + 1), folder, path});
  }
  std::map<std::string, std::string> renamed{{"", ""}};  // source folder -> disc folder
  TreeMap out;
  // Parents sort before their children, so each folder's disc path is known
  // when its entries are named.
  for (const auto& [folder, children] : by_folder) {
    std::vector<iso9660::FolderEntryName> names;
    for (const Child& child : children) names.push_back({child.name, child.folder});
    const std::vector<std::u16string> disc = iso9660::JolietFolderNames(names, options);
    const std::string& parent = renamed[folder];
    for (size_t i = 0; i < children.size(); ++i) {
      const std::string path =
          (parent.empty() ? "" : parent + "/") + iso9660::Utf16ToUtf8(disc[i]);
      if (children[i].folder) {
        renamed[children[i].path] = path;
        out[path + "/"] = "";
      } else {
        out[path] = tree.at(children[i].path);
      }
    }
  }
  return out;
}

// The first difference between what a disc must show and what it shows,
// or "" when they are the same.
inline std::string FirstDifference(const TreeMap& expected, const TreeMap& seen) {
  for (const auto& [path, bytes] : expected) {
    auto at = seen.find(path);
    if (at == seen.end()) {
      // Name what the folder holds instead, which usually shows the fault.
      const size_t slash = path.find_last_of('/', path.size() - 2);
      const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
      std::string siblings;
      for (auto it = seen.lower_bound(folder); it != seen.end() && it->first.compare(0, folder.size(), folder) == 0; ++it) {
        if (it->first.find('/', folder.size()) + 1 >= it->first.size() || it->first.find('/', folder.size()) == std::string::npos) siblings += " [" + it->first.substr(folder.size()) + "]";
        if (siblings.size() > 600) break;
      }
      return "missing: " + path + "; the folder holds:" + siblings;
    }
    if (at->second != bytes) return "other bytes: " + path;
  }
  for (const auto& entry : seen) {
    if (expected.count(entry.first) == 0) return "unexpected: " + entry.first;
  }
  return "";
}

// For the primary tree, whose names are mangled: the same number of
// folders and, file by file, the same bytes (each file's bytes name it).
inline std::string FirstDifferenceIgnoringNames(const TreeMap& expected, const TreeMap& seen) {
  auto shape = [](const TreeMap& tree, size_t* folders) {
    std::vector<std::string> files;
    *folders = 0;
    for (const auto& [path, bytes] : tree) {
      if (!path.empty() && path.back() == '/') {
        ++*folders;
      } else {
        files.push_back(bytes);
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  size_t want_folders, seen_folders;
  const std::vector<std::string> want = shape(expected, &want_folders);
  const std::vector<std::string> got = shape(seen, &seen_folders);
  if (want_folders != seen_folders) {
    return std::to_string(seen_folders) + " folders instead of " + std::to_string(want_folders);
  }
  if (want.size() != got.size()) {
    return std::to_string(got.size()) + " files instead of " + std::to_string(want.size());
  }
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) return "a file's bytes differ: " + want[i].substr(0, 120);
  }
  return "";
}

}  // namespace isotest

#endif  // ZARAZOD_TESTS_SUPPORT_ISO_READ_TREE_H_
