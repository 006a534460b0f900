#if !defined(_WIN32)

#include "host_system.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <vector>

#include <zarazod/qvoddmanager.h>

namespace zarazod {

void SetEnvironment(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

std::string MakeTempFolder(const std::string& base) {
  const char* tmpdir = getenv("TMPDIR");
  std::string pattern = !base.empty() ? base + "/.zarazod.XXXXXX"
                                      : std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") +
                                            "/zarazod.XXXXXX";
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
  void* module = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return nullptr;
  ModuleEntry entry = reinterpret_cast<ModuleEntry>(dlsym(module, name));
  dlclose(module);
  return entry;
}

}  // namespace zarazod

#endif  // !_WIN32
