#if defined(_WIN32)

#include "host_system.h"

#include <windows.h>

#include <stdlib.h>

namespace zarazod {

void SetEnvironment(const char* name, const std::string& value) {
  // Both the C run-time's copy and the process's own, which the module
  // may read either way.
  _putenv_s(name, value.c_str());
  SetEnvironmentVariableA(name, value.c_str());
}

std::string MakeTempFolder(const std::string& beside) {
  char base[MAX_PATH + 1];
  if (!beside.empty()) {
    if (beside.size() + 2 > sizeof base) return std::string();
    snprintf(base, sizeof base, "%s\\", beside.c_str());
  } else {
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) return std::string();
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = std::string(base) + (beside.empty() ? "zarazod." : ".zarazod.") +
                               std::to_string(GetCurrentProcessId()) + "." +
                               std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::string();
}

ModuleEntry FindModuleEntry(const char* name) {
  HMODULE module = GetModuleHandleW(L"ZARAZOD2.dll");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<ModuleEntry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace zarazod

#endif  // _WIN32
