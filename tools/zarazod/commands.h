// The commands, each returning the process's exit status.
#ifndef ZARAZOD_TOOLS_ZARAZOD_COMMANDS_H_
#define ZARAZOD_TOOLS_ZARAZOD_COMMANDS_H_

#include <string>

#include <zarazod/qvwriter.h>
#include <zarazod/wintypes.h>

#include "command_line.h"
#include "progress.h"
#include "work_dir.h"

namespace zarazod {

class Session;

// Everything asked for was done.
constexpr int kExitOk = 0;
// The burn (or the drive operation asked for) failed or was cancelled.
constexpr int kExitFailed = 1;
// Bad arguments: nothing happened.
constexpr int kExitUsage = 2;
// The burn succeeded but the disc does not match the sources.
constexpr int kExitVerifyFailed = 3;
// Stopped with Ctrl-C (or SIGTERM), as a shell reports a SIGINT death.
constexpr int kExitCancelled = 130;

struct Context {
  const Options& options;
  ProgressPrinter& printer;
  WorkDir& work;
  std::string cwd;
  std::string log_path;  // this run's log, POSIX; empty without one
};

int RunDrives(Context& context);
int RunInfo(Context& context);
int RunTray(Context& context);
int RunBurn(Context& context);
int RunWrite(Context& context);
int RunLs(Context& context);
int RunBlank(Context& context);
int RunRegistration(Context& context);

// "zarazod: WHAT failed: E_FAIL (0x80004005): REASON" ("WHAT cancelled:
// ..." when the user stopped it, and then status kExitCancelled) on
// standard error, where this run's log is, and the outcome in JSON mode;
// returns the status.
// `after`, when given, is a further line before the log's (what the medium
// holds now).
int Fail(Context& context, const std::string& what, HRESULT hr, int status,
         bool cancelled = false, const std::string& after = "");
// "zarazod: no writer found" and how to get one; returns kExitFailed.
int NoWriter(Context& context);
// How to get a writer, for `drives` and the failures that need one.
extern const char kNoWriterHint[];

// The writer named by --drive (or the first), or null after saying why
// with *status set.
qvlib::CQVWriter* PickWriter(Context& context, const Session& session, int* status);

// "zarazod: TEXT" on standard error; returns `status`.
int Complain(Context& context, const std::string& text, int status);

// `path` made absolute against `cwd` and lexically clean.
std::string AbsolutePath(const std::string& path, const std::string& cwd);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_COMMANDS_H_
