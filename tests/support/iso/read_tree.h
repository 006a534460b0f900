// An image's tree as the engine's reader sees it, in the form random_tree.h
// describes, and the comparison of the two. Header-only, framework-free.
#ifndef ZARAZOD_TESTS_SUPPORT_ISO_READ_TREE_H_
#define ZARAZOD_TESTS_SUPPORT_ISO_READ_TREE_H_

#include <algorithm>
#include <string>
#include <vector>

#include "iso/random_tree.h"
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
