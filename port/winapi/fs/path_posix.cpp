// Drive C: on the POSIX tree: the case-insensitive lookup of Windows names,
// the working directory and the reverse mapping.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <winapi/path.h>

namespace winapi {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The entry of `directory` whose name equals `name` but for case; the first
// in byte order when several do.
bool FindNameNoCase(const std::string& directory, const std::wstring& name,
                    std::string* found) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
  if (!dir) return false;
  bool any = false;
  while (dirent* entry = readdir(dir.get())) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!NamesEqualNoCase(NameFromUtf8(candidate), name)) continue;
    if (!any || candidate < *found) *found = candidate;
    any = true;
  }
  return any;
}

// Splits a POSIX path at "/" and folds "." and ".." by the text.
void AppendPosixComponents(std::string_view posix,
                           std::vector<std::wstring>* components) {
  size_t start = 0;
  for (size_t i = 0; i <= posix.size(); ++i) {
    if (i < posix.size() && posix[i] != '/') continue;
    std::string_view token = posix.substr(start, i - start);
    start = i + 1;
    if (token.empty() || token == ".") continue;
    if (token == "..") {
      if (!components->empty()) components->pop_back();
      continue;
    }
    components->push_back(NameFromUtf8(token));
  }
}

}  // namespace

std::string SpeltPosixPath(const std::vector<std::wstring>& components) {
  if (components.empty()) return "/";
  size_t ascii_length = 0;
  for (const std::wstring& component : components) ascii_length += 1 + component.size();
  std::string path;
  path.reserve(ascii_length);
  for (const std::wstring& component : components) {
    path += '/';
    AppendNameUtf8(component, &path);
  }
  return path;
}

std::string ResolvePosixPath(const std::vector<std::wstring>& components) {
  // Nearly every name is spelt as it is on disc. When the whole path
  // exists as spelt, so does each of its directories, and the walk below
  // would find every component as it is: one stat answers for all of them.
  std::string spelt = SpeltPosixPath(components);
  struct stat st;
  if (lstat(spelt.c_str(), &st) == 0) return spelt;

  std::string path;
  bool looking = true;
  for (const std::wstring& component : components) {
    std::string name = NameToUtf8(component);
    std::string candidate = path + "/" + name;
    if (looking) {
      struct stat st;
      if (lstat(candidate.c_str(), &st) == 0) {
        path = std::move(candidate);
        continue;
      }
      std::string match;
      if (errno == ENOENT &&
          FindNameNoCase(path.empty() ? "/" : path, component, &match)) {
        path += "/" + match;
        continue;
      }
      // Nothing below a missing component can exist: keep the rest as typed.
      looking = false;
    }
    path = std::move(candidate);
  }
  return path.empty() ? "/" : path;
}

std::vector<std::wstring> WorkingDirectoryComponents() {
  std::vector<std::wstring> components;
  std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
  if (cwd) AppendPosixComponents(cwd.get(), &components);
  return components;
}

std::wstring PosixToWindowsPath(std::string_view posix_path) {
  ParsedPath parsed;
  if (posix_path.empty() || posix_path[0] != '/') {
    parsed.components = WorkingDirectoryComponents();
  }
  AppendPosixComponents(posix_path, &parsed.components);
  return FormatWindowsPath(parsed);
}

}  // namespace winapi
