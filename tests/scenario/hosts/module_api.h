// How the scenario hosts reach the module: dlopen, then the exported C++
// symbols of the shared support classes by their (Itanium) names. A member
// function is called as a function whose first argument is the object.
#ifndef ZARAZOD_TESTS_SCENARIO_HOSTS_MODULE_API_H_
#define ZARAZOD_TESTS_SCENARIO_HOSTS_MODULE_API_H_

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include <zarazod/qvfile.h>
#include <zarazod/qvlog.h>

namespace zzhost {

using qvlib::CQVLog;

struct ModuleApi {
  CQVLog* (*get_instance)();
  int (*log_info)(CQVLog*, const wchar_t*, ...);
  int (*log_warning)(CQVLog*, const wchar_t*, ...);
  int (*log_error)(CQVLog*, const wchar_t*, ...);
  int (*log_enter)(CQVLog*, const wchar_t*, ...);
  int (*log_exit)(CQVLog*);
  int (*log_exit_return)(CQVLog*, int);
  DWORD (*log_exit_return_hex)(CQVLog*, DWORD);
  int (*log_variable)(CQVLog*, const wchar_t*, int, int, int);
  void (*file_construct)(void*, const wchar_t*);
  int (*file_open)(void*, DWORD, DWORD, void*, DWORD, DWORD, void*);
  int (*file_close)(void*);
  void (*file_destroy)(void*);
  const wchar_t* (*string_get)(const void*);
};

// Hosts read the public members of the shared objects directly. Under
// UndefinedBehaviorSanitizer a member access would check the object's
// dynamic type, whose type information lives only in the module.
#define ZZHOST_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

struct LogState {
  BOOL open;
  DWORD code;
  DWORD level;
  const void* file_name;  // the CQVString m_fileName
};

ZZHOST_NO_VPTR_CHECK inline LogState ReadState(const CQVLog* log) {
  return {log->m_isOpen, log->m_error.m_code, log->m_level, &log->m_fileName};
}

ZZHOST_NO_VPTR_CHECK inline DWORD FileErrorCode(const void* file) {
  return static_cast<const qvlib::CQVFile*>(file)->m_error.m_code;
}

template <typename F>
bool Bind(void* module, const char* symbol, F& out) {
  out = reinterpret_cast<F>(dlsym(module, symbol));
  if (out == nullptr) std::fprintf(stderr, "host: no symbol %s\n", symbol);
  return out != nullptr;
}

// Loads the module (it stays loaded until the process ends, as a host's
// library does) and binds what the hosts call. False with a message on
// standard error when something is missing.
inline bool LoadModule(const char* path, ModuleApi& api) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "host: cannot load %s: %s\n", path, dlerror());
    return false;
  }
  bool ok = true;
  ok &= Bind(module, "_ZN5qvlib6CQVLog11GetInstanceEv", api.get_instance);
  ok &= Bind(module, "_ZN5qvlib6CQVLog7LogInfoEPKwz", api.log_info);
  ok &= Bind(module, "_ZN5qvlib6CQVLog10LogWarningEPKwz", api.log_warning);
  ok &= Bind(module, "_ZN5qvlib6CQVLog8LogErrorEPKwz", api.log_error);
  ok &= Bind(module, "_ZN5qvlib6CQVLog8LogEnterEPKwz", api.log_enter);
  ok &= Bind(module, "_ZN5qvlib6CQVLog7LogExitEv", api.log_exit);
  ok &= Bind(module, "_ZN5qvlib6CQVLog13LogExitReturnEi", api.log_exit_return);
  ok &= Bind(module, "_ZN5qvlib6CQVLog16LogExitReturnHexEj", api.log_exit_return_hex);
  ok &= Bind(module, "_ZN5qvlib6CQVLog11LogVariableEPKwiii", api.log_variable);
  ok &= Bind(module, "_ZN5qvlib7CQVFileC1EPKw", api.file_construct);
  ok &= Bind(module, "_ZN5qvlib7CQVFile4OpenEjjP20_SECURITY_ATTRIBUTESjjPv", api.file_open);
  ok &= Bind(module, "_ZN5qvlib7CQVFile5CloseEv", api.file_close);
  ok &= Bind(module, "_ZN5qvlib7CQVFileD1Ev", api.file_destroy);
  ok &= Bind(module, "_ZNK5qvlib9CQVString9GetStringEv", api.string_get);
  return ok;
}

// ASCII in, ASCII out: the hosts only pass plain names and words.
inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
inline std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace zzhost

#endif  // ZARAZOD_TESTS_SCENARIO_HOSTS_MODULE_API_H_
