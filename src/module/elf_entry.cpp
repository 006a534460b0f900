// On ELF systems no loader calls DllMain: the module's constructor and
// destructor do, with the module's handle, which is its load address as the
// port's GetModuleHandleW defines it.
#if !defined(_WIN32)

#include "module/module_entry.h"

// The linker places this symbol at the module's ELF header, the first byte
// of its image: the ELF counterpart of a DLL's image base.
extern "C" const char __ehdr_start __attribute__((visibility("hidden")));

namespace {

HINSTANCE ThisModule() {
  return reinterpret_cast<HINSTANCE>(const_cast<char*>(&__ehdr_start));
}

// dlopen cannot be refused from a constructor, so a FALSE answer of the
// attach only matters where a system loader reads it.
__attribute__((constructor)) void LoadModule() {
  DllMain(ThisModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void UnloadModule() {
  DllMain(ThisModule(), DLL_PROCESS_DETACH, nullptr);
}

}  // namespace

#endif  // !_WIN32
