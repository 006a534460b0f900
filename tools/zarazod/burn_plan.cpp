#include "burn_plan.h"

#include "host_system.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include <zarazod/qvposixpath.h>

namespace zarazod {
namespace {

struct Entry {
  std::string source;  // absolute POSIX path
  bool folder = false;
  std::wstring parent;  // disc folder that receives it
};

bool Stat(const std::string& path, bool* folder) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *folder = S_ISDIR(st.st_mode);
  return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
}

}  // namespace

std::string CleanPath(const std::string& path, const std::string& cwd, bool* trailing) {
  if (trailing != nullptr) *trailing = path.size() > 1 && path.back() == '/';
  std::string full = !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> Children(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring Below(const std::wstring& parent, const std::string& name) {
  std::wstring wide = qvlib::posixpath::WideFromUtf8(name);
  return parent == L"\\" ? L"\\" + wide : parent + L"\\" + wide;
}

}  // namespace

std::wstring DiscFolder(const std::string& typed) {
  std::wstring wide = qvlib::posixpath::WideFromUtf8(typed);
  // "E:\Backup" names a folder of the disc in E: as Windows users write it.
  if (wide.size() >= 2 && wide[1] == L':' && std::iswalpha(wide[0])) wide.erase(0, 2);
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= wide.size()) {
    size_t end = wide.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = wide.size();
    std::wstring part = wide.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::wstring out;
  for (const std::wstring& part : parts) out += L"\\" + part;
  return out.empty() ? L"\\" : out;
}

bool MakeBurnPlan(const std::vector<std::string>& items, const std::string& cwd,
                  BurnPlan* plan, std::string* error) {
  *plan = BurnPlan();
  std::vector<Entry> entries;
  for (const std::string& item : items) {
    std::string source = item;
    std::string dest;
    bool folder = false;
    bool trailing = false;
    // A name may hold "=" itself: an operand that exists as typed is a
    // source without a destination.
    if (!Stat(CleanPath(item, cwd, &trailing), &folder)) {
      size_t equals = item.rfind('=');
      if (equals != std::string::npos) {
        source = item.substr(0, equals);
        dest = item.substr(equals + 1);
      }
    }
    if (source.empty()) {
      *error = "'" + item + "' names no source";
      return false;
    }
    std::string path = CleanPath(source, cwd, &trailing);
    if (!Stat(path, &folder)) {
      *error = "source not found: " + source;
      return false;
    }
    // The library's paths separate with backslashes: a POSIX name holding
    // one would be read as two components and burned under a wrong name.
    if (path.find('\\') != std::string::npos) {
      *error = "a name with a backslash cannot be burned: " + source;
      return false;
    }
    if (plan->first_name.empty()) plan->first_name = BaseName(path);
    std::wstring parent = DiscFolder(dest);
    if (folder && (trailing || path == "/")) {
      for (const std::string& name : Children(path)) {
        Entry entry;
        entry.source = path == "/" ? "/" + name : path + "/" + name;
        // FIFOs, devices and dangling links go on to the library too, which
        // leaves them out by the one rule both burn methods follow and
        // names each; dropping them here would hide them from the summary.
        PathFacts facts;
        if (!ExaminePath(entry.source, false, &facts)) continue;
        Stat(entry.source, &entry.folder);
        entry.parent = parent;
        entries.push_back(entry);
      }
    } else {
      entries.push_back(Entry{path, folder, parent});
    }
  }
  if (entries.empty()) {
    *error = "nothing to burn: the folders given are empty";
    return false;
  }
  for (const Entry& entry : entries) {
    std::wstring windows = qvlib::posixpath::ToWindows(entry.source);
    plan->burn_sources.push_back(windows);
    plan->burn_destinations.push_back(
        entry.folder ? Below(entry.parent, BaseName(entry.source)) : entry.parent);
    plan->verify_sources.push_back(windows);
    plan->verify_destinations.push_back(entry.parent);
  }
  return true;
}

}  // namespace zarazod
