// A host that loads the module and writes through its log, one command per
// argument; it prints what each call answered, one "name=value" line each.
//   log_host MODULE [command...]
//   info:TEXT  warning:TEXT  error:TEXT  variable:NAME:VALUE
//   trace             A calling B, B returning 0 through LogExitReturnHex
//   lines:COUNT:SIZE  COUNT info lines of SIZE filler characters
//   probe             opens the log file for reading, letting others only read
//   state             the log's open flag, last error code, level and file
#include <cstdio>
#include <cstdlib>
#include <string>

#include "module_api.h"

namespace {

using zzhost::ModuleApi;
using zzhost::Wide;

constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kShareRead = 0x00000001;
constexpr DWORD kOpenExisting = 3;
constexpr DWORD kAttributeNormal = 0x80;

// The part of `command` after "name:" up to the next colon.
std::string Field(const std::string& command, int index) {
  size_t start = 0;
  for (int i = 0; i <= index; ++i) {
    start = command.find(':', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return command.substr(start, command.find(':', start) - start);
}

void Run(const ModuleApi& api, qvlib::CQVLog* log, const std::string& command) {
  const std::string name = command.substr(0, command.find(':'));
  const std::wstring text = Wide(Field(command, 0));
  if (name == "info") {
    std::printf("info=%d\n", api.log_info(log, L"%s", text.c_str()));
  } else if (name == "warning") {
    std::printf("warning=%d\n", api.log_warning(log, L"%s", text.c_str()));
  } else if (name == "error") {
    std::printf("error=%d\n", api.log_error(log, L"%s", text.c_str()));
  } else if (name == "variable") {
    int value = std::atoi(Field(command, 1).c_str());
    std::printf("variable=%d\n", api.log_variable(log, text.c_str(), value, 0, 0));
  } else if (name == "trace") {
    int a = api.log_enter(log, L"Host::A(count:%d)", 2);
    int b = api.log_enter(log, L"Host::B()");
    int inside = api.log_info(log, L"inside %s", L"B");
    DWORD b_result = api.log_exit_return_hex(log, 0);
    int a_result = api.log_exit_return(log, 7);
    std::printf("trace=%d%d%d %u %d\n", a, b, inside, b_result, a_result);
  } else if (name == "lines") {
    const int count = std::atoi(Field(command, 0).c_str());
    const std::wstring filler(static_cast<size_t>(std::atoi(Field(command, 1).c_str())), L'x');
    int written = 0;
    for (int i = 0; i < count; ++i) written += api.log_info(log, L"%06d %s", i, filler.c_str());
    std::printf("lines=%d\n", written);
  } else if (name == "probe") {
    alignas(qvlib::CQVFile) unsigned char file[sizeof(qvlib::CQVFile)];
    api.file_construct(file, api.string_get(zzhost::ReadState(log).file_name));
    int opened = api.file_open(file, kGenericRead, kShareRead, nullptr, kOpenExisting,
                               kAttributeNormal, nullptr);
    std::printf("probe=%d code=%u\n", opened, zzhost::FileErrorCode(file));
    if (opened) api.file_close(file);
    api.file_destroy(file);
  } else if (name == "state") {
    const zzhost::LogState state = zzhost::ReadState(log);
    std::printf("open=%d code=%u level=%u file=%s\n", state.open, state.code, state.level,
                zzhost::Narrow(api.string_get(state.file_name)).c_str());
  } else {
    std::printf("unknown=%s\n", command.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODULE [command...]\n", argv[0]);
    return 2;
  }
  ModuleApi api{};
  if (!zzhost::LoadModule(argv[1], api)) return 3;
  qvlib::CQVLog* log = api.get_instance();
  for (int i = 2; i < argc; ++i) Run(api, log, argv[i]);
  return 0;
}
