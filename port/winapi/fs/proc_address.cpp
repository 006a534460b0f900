// GetProcAddress: a module handle is its image base (see modules.cpp), so
// the object is found again by address and asked for the symbol.
#include <dlfcn.h>
#include <stdint.h>

#include <windows.h>

extern "C" FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
    SetLastError(hModule ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Dl_info info{};
  if (!hModule || !dladdr(hModule, &info) || info.dli_fbase != hModule) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOLOAD only takes a reference on an object already loaded; the
  // executable is reached through the null name.
  const bool executable = hModule == GetModuleHandleW(nullptr);
  void* object = dlopen(executable ? nullptr : info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!object) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(object, lpProcName);
  dlclose(object);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}
