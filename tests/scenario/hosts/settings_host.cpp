// A host that loads the module and reports where its log went, one command
// per argument, one "name=value" line each.
//   settings_host MODULE [command...]
//   state    the log's open flag, base path and file name
//   reopen   closes the log and opens a new file, QV_LOG.INI honoured
#include <cstdio>
#include <string>

#include "module_api.h"

namespace {

using zzhost::ModuleApi;

struct Reopen {
  bool (*close)(qvlib::CQVLog*, bool);
  bool (*open)(qvlib::CQVLog*, bool, bool);
};

ZZHOST_NO_VPTR_CHECK void PrintState(const ModuleApi& api, const qvlib::CQVLog* log) {
  std::printf("open=%d base=%s file=%s\n", log->m_isOpen,
              zzhost::Narrow(api.string_get(&log->m_basePath)).c_str(),
              zzhost::Narrow(api.string_get(&log->m_fileName)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODULE [command...]\n", argv[0]);
    return 2;
  }
  ModuleApi api{};
  if (!zzhost::LoadModule(argv[1], api)) return 3;
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  Reopen reopen{};
  if (module == nullptr || !zzhost::Bind(module, "_ZN5qvlib6CQVLog5CloseEb", reopen.close) ||
      !zzhost::Bind(module, "_ZN5qvlib6CQVLog4OpenEbb", reopen.open)) {
    return 3;
  }
  qvlib::CQVLog* log = api.get_instance();
  for (int i = 2; i < argc; ++i) {
    const std::string command = argv[i];
    if (command == "state") {
      PrintState(api, log);
    } else if (command == "reopen") {
      const bool closed = reopen.close(log, false);
      const bool opened = reopen.open(log, true, false);
      std::printf("reopen=%d%d\n", closed, opened);
    } else {
      std::printf("unknown=%s\n", command.c_str());
    }
  }
  return 0;
}
