// The environment the tool's scenario tests run it in: every file it makes
// stays in the test's folder.
#ifndef ZARAZOD_TESTS_SCENARIO_TOOL_ENVIRONMENT_H_
#define ZARAZOD_TESTS_SCENARIO_TOOL_ENVIRONMENT_H_

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {

// Temporary folders and the run's log below `dir`; the clock virtual (the
// same instant for every run) or real; `drives_ini`, when given, written to
// `drives_file` in `dir` and named by ZARAZOD_DRIVES, else no drives file.
inline std::vector<std::string> ToolEnvironment(const TempDir& dir, const std::string& drives_file,
                                                const std::string& drives_ini,
                                                bool virtual_clock) {
  std::vector<std::string> env = {"TMPDIR=" + dir.path(), "XDG_STATE_HOME=" + dir.File("state")};
  env.push_back(virtual_clock ? "ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12" : "ZARAZOD_CLOCK=");
  if (drives_ini.empty()) {
    env.push_back("ZARAZOD_DRIVES=");
  } else {
    WriteFileBytes(dir.File(drives_file), drives_ini);
    env.push_back("ZARAZOD_DRIVES=" + dir.File(drives_file));
  }
  return env;
}

}  // namespace zztest

#endif  // ZARAZOD_TESTS_SCENARIO_TOOL_ENVIRONMENT_H_
