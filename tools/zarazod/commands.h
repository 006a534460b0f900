// The commands, each returning the process's exit status.
#ifndef ZARAZOD_TOOLS_ZARAZOD_COMMANDS_H_
#define ZARAZOD_TOOLS_ZARAZOD_COMMANDS_H_

#include <string>

#include <zarazod/wintypes.h>

#include "command_line.h"
#include "progress.h"
#include "work_dir.h"

namespace zarazod {

// Everything asked for was done.
constexpr int kExitOk = 0;
// The burn (or the drive operation asked for) failed or was cancelled.
constexpr int kExitFailed = 1;
// Bad arguments: nothing happened.
constexpr int kExitUsage = 2;
// The burn succeeded but the disc does not match the sources.
constexpr int kExitVerifyFailed = 3;

struct Context {
  const Options& options;
  ProgressPrinter& printer;
  WorkDir& work;
  std::string cwd;
};

int RunDrives(Context& context);
int RunInfo(Context& context);
int RunTray(Context& context);
int RunBurn(Context& context);
int RunRegistration(Context& context);

// "zarazod: WHAT failed: 0x80004005 E_FAIL" ("WHAT cancelled: ..." when
// the user stopped it) on standard error, and the outcome in JSON mode;
// returns `status`.
int Fail(Context& context, const std::string& what, HRESULT hr, int status,
         bool cancelled = false);
// "zarazod: TEXT" on standard error; returns `status`.
int Complain(Context& context, const std::string& text, int status);

// `path` made absolute against `cwd` and lexically clean.
std::string AbsolutePath(const std::string& path, const std::string& cwd);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_COMMANDS_H_
