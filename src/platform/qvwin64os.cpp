// CQVWin64OS.
#include "platform/qvwin64os.h"

namespace qvlib {

namespace {

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64EnableFn = BOOLEAN(WINAPI*)(BOOLEAN);

// Null when kernel32 or the function is not there.
template <typename Function>
Function Lookup(const char* name) {
  // GetModuleHandleW adds no reference to the module, so there is nothing to release afterwards.
  const HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (!kernel) return nullptr;
  // Through void(*)(), the type that stands for "any function" in casts.
  const FARPROC proc = GetProcAddress(kernel, name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

CQVWin64OS::CQVWin64OS() : m_oldValue(nullptr) {}
CQVWin64OS::~CQVWin64OS() = default;

int CQVWin64OS::IsWow64() {
  const auto is_wow64 = Lookup<IsWow64ProcessFn>("IsWow64Process");
  BOOL wow64 = FALSE;
  // The flag counts only if the function exists and its call succeeds; any other outcome reads as
  // not running under WOW64.
  return is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64 ? 1 : 0;
}

int CQVWin64OS::DisableFsRedirection() {
  if (!IsWow64()) return 0;
  const auto disable = Lookup<Wow64DisableFn>("Wow64DisableWow64FsRedirection");
  if (!disable) return 0;
  // The system fills m_oldValue through this pointer.
  return disable(&m_oldValue) ? 1 : 0;
}

int CQVWin64OS::EnableFsRedirection() {
  // Without WOW64 there is no redirection to restore, so this counts as success, whereas
  // DisableFsRedirection answers 0.
  if (!IsWow64()) return 1;
  const auto enable = Lookup<Wow64EnableFn>("Wow64EnableWow64FsRedirection");
  // TRUE asks for redirection on outright; m_oldValue is not passed back, only cleared after
  // success.
  if (!enable || !enable(TRUE)) return 0;
  m_oldValue = nullptr;
  return 1;
}

}  // namespace qvlib
