/*
 * Answers the tool's questions about the host with POSIX calls. The functions do not call one
 * another and share nothing but the process environment, which SetEnvironment changes and
 * MakeTempFolder reads for TMPDIR. The lookups and folder calls tell of failure by their return
 * value alone (an empty string, null or false) and leave errno out of the interface.
 */
#if !defined(_WIN32)

#include "host_system.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include <zarazod/qvoddmanager.h>

namespace zarazod {

void SetEnvironment(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

std::string MakeTempFolder(const std::string& base) {
  const char* tmpdir = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. With base "/home/u" the pattern is
  // "/home/u/.zarazod.XXXXXX", where the leading dot hides the folder from plain listings.
  std::string pattern = !base.empty() ? base + "/.zarazod.XXXXXX"
                                      : std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") +
                                            "/zarazod.XXXXXX";
  // mkdtemp writes the chosen letters over the six X in place, so it needs a writable copy that
  // ends in a NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
}

ModuleEntry FindModuleEntry(const char* name) {
  // The module is already loaded (the tool links it): it is found by one
  // of its functions, and stays loaded for the process.
  Dl_info where = {};
  if (!dladdr(reinterpret_cast<void*>(&_QV_Factory_Creation_Function_CQVODDManager), &where) ||
      where.dli_fname == nullptr) {
    return nullptr;
  }
  // RTLD_NOLOAD gives a handle only to a module already in the process, so no second copy with
  // state of its own is loaded.
  void* module = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return nullptr;
  ModuleEntry entry = reinterpret_cast<ModuleEntry>(dlsym(module, name));
  // Drops just the reference that dlopen added; the link to the module keeps it loaded, and
  // `entry` stays valid.
  dlclose(module);
  return entry;
}

bool ExaminePath(const std::string& path, bool follow_links, PathFacts* facts) {
  struct stat st;
  // lstat describes a link itself, stat what it leads to, so `link` can be true only when links
  // are not followed. On failure `facts` is left untouched.
  if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return false;
  facts->link = S_ISLNK(st.st_mode);
  facts->regular = S_ISREG(st.st_mode);
  facts->directory = S_ISDIR(st.st_mode);
  facts->size = static_cast<long long>(st.st_size);
  facts->modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  facts->volume = static_cast<unsigned long long>(st.st_dev);
  facts->file = static_cast<unsigned long long>(st.st_ino);
  return true;
}

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool MakeFolder(const std::string& path) {
  // An existing folder is a success, but EEXIST also comes for a plain file, hence the S_ISDIR
  // test. errno is read before stat can change it.
  if (mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool UtcTime(long long seconds, struct tm* utc) {
  const time_t t = static_cast<time_t>(seconds);
  return gmtime_r(&t, utc) != nullptr;
}

}  // namespace zarazod

#endif  // !_WIN32
