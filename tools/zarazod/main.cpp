// zarazod: the machine's disc writers from a terminal or a script, through
// the library's exported factory and public declarations only.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "burn_plan.h"
#include "cancel_watch.h"
#include "command_line.h"
#include "commands.h"
#include "emulated_drives.h"
#include "help.h"
#include "host_system.h"
#include "names.h"
#include "progress.h"
#include "run_log.h"
#include "work_dir.h"

namespace zarazod {

std::string AbsolutePath(const std::string& path, const std::string& cwd) {
  return CleanPath(path, cwd);
}

// A cancelled run exits with kExitCancelled whatever `status` the caller passed. The outcome
// record names the log whenever there is one; the line for the reader leaves it out under kQuiet.
// `what` has to read well before both " failed: " and " cancelled: ".
int Fail(Context& context, const std::string& what, HRESULT hr, int status, bool cancelled,
         const std::string& after) {
  if (cancelled) status = kExitCancelled;
  context.printer.Outcome(cancelled ? "cancelled" : "failed", hr,
                          "\"what\":" + JsonString(what) + ",\"exit\":" + std::to_string(status) +
                              (context.log_path.empty() ? ""
                                                        : ",\"log\":" + JsonString(context.log_path)));
  context.printer.Warn("zarazod: " + what + (cancelled ? " cancelled: " : " failed: ") +
                       ResultWords(hr));
  if (!after.empty()) context.printer.Warn("zarazod: " + after);
  if (!context.log_path.empty() && context.options.verbosity != Verbosity::kQuiet) {
    context.printer.Warn("zarazod: the log of this run: " + context.log_path);
  }
  return status;
}

const char kNoWriterHint[] =
    "To get a writer: --emulate KIND[:IMAGE] adds an emulated drive for one\n"
    "run (zarazod --emulate dvd-r:disc.iso burn FILES); ZARAZOD_DRIVES=FILE\n"
    "names a drives file that keeps emulated drives and their media; a real\n"
    "drive needs read and write access to /dev/sr* (the cdrom group).";

int NoWriter(Context& context) {
  context.printer.Warn(std::string("zarazod: no writer found\n") + kNoWriterHint);
  return kExitFailed;
}

// Hands `status` back so that a caller can complain and return in one statement.
int Complain(Context& context, const std::string& text, int status) {
  context.printer.Warn("zarazod: " + text);
  return status;
}

namespace {

// Read first, for the drives file the user named, and later set to the tool's own file, which
// takes its place for the rest of the process.
constexpr const char kDrivesVariable[] = "ZARAZOD_DRIVES";

// Points ZARAZOD_DRIVES at a drives file of our own when the command needs
// emulated drives: mkiso's throwaway drive alone, or the --emulate drives
// after those of the file already named.
bool PrepareDrives(Context& context, std::string* error) {
  // Three cases need a drives file: mkiso, ls of an image, and --emulate. Only the last fills
  // `existing`, so the first two work with their single drive and none of the user's. Any other
  // run returns early and leaves the variable as it was.
  const Options& options = context.options;
  std::vector<EmulatedDrive> drives;
  std::string existing;
  if (options.command == Command::kMkiso) {
    EmulatedDrive drive;
    drive.profile = ProfileOfKind("bd-r");
    drive.image = AbsolutePath(options.output, context.cwd);
    drive.letter = 'E';
    // For "/tmp/a/disc.iso" this is "/tmp/a". For "/disc.iso" it is empty, meaning the root, which
    // needs no check.
    std::string folder = drive.image.substr(0, drive.image.rfind('/'));
    struct stat st;
    if (!folder.empty() && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      // The message names the folder as the user typed it: "out/disc.iso" gives "out". A bare
      // "disc.iso" has no folder part, so the absolute one is shown.
      std::string typed = options.output;
      size_t slash = typed.rfind('/');
      *error = "no such folder: " + (slash == std::string::npos ? folder : typed.substr(0, slash));
      return false;
    }
    drives.push_back(drive);
  } else if (options.command == Command::kLs && !options.output.empty()) {
    // The image as the closed disc of a drive of its own, which only reads.
    EmulatedDrive drive;
    drive.profile = ProfileOfKind("bd-r");
    drive.image = AbsolutePath(options.output, context.cwd);
    drive.letter = 'E';
    drive.closed = true;
    struct stat st;
    // Tested here so that a missing image, or a folder given in its place, is reported under the
    // name the user typed before any drive is set up.
    if (stat(drive.image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      *error = "image not found: " + options.output;
      return false;
    }
    drives.push_back(drive);
  } else if (!options.emulate.empty()) {
    const char* named = getenv(kDrivesVariable);
    if (named != nullptr) existing = AbsolutePath(named, context.cwd);
    // An empty variable counts as unset; whatever AbsolutePath made of the empty text is dropped.
    if (named == nullptr || *named == '\0') existing.clear();
    for (const EmulatedMedium& medium : options.emulate) {
      EmulatedDrive drive;
      drive.profile = ProfileOfKind(medium.kind);
      if (!medium.image.empty()) drive.image = AbsolutePath(medium.image, context.cwd);
      drives.push_back(drive);
    }
  } else {
    return true;
  }
  // The drives file lives in the run's work folder, so without that folder the command cannot go
  // on.
  std::string folder = context.work.path();
  if (folder.empty()) {
    *error = "cannot make a temporary folder";
    return false;
  }
  std::string file = folder + "/drives.ini";
  if (!WriteDrivesFile(existing, &drives, file, error)) return false;
  // Set only once the file is written, so a failure leaves the user's own setting in place.
  SetEnvironment(kDrivesVariable, file);
  return true;
}

// getcwd fails when the folder has been removed or its path does not fit in 4096 bytes; relative
// paths are then taken from the root.
std::string WorkingDirectory() {
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

}  // namespace
}  // namespace zarazod

// Runs in a fixed order: signals are blocked, the arguments parsed and the log placed; then
// mistakes, the version and help are answered without touching a drive. After that come the
// printer, the cancel watch that takes its address, and the drives file, which has to be in the
// environment before the command runs. The exit status is whatever the command's Run function
// returns.
int main(int argc, char** argv) {
  using namespace zarazod;
  // Before any thread exists, so that all of them leave the signals to the
  // watch.
  CancelWatch::BlockSignals();
  Options options;
  std::string error;
  // The result is acted on only below, because the choice of log also depends on it.
  bool parsed = ParseCommandLine(argc, argv, &options, &error);
  // Help, the version and mistakes leave no log: only runs that do
  // something are worth one.
  const std::string log_path =
      MoveRunLog(parsed && !options.version && options.command != Command::kHelp ? options.log_mask
                                                                                  : 0);
  if (!parsed) {
    bool json = false;
    // The parse failed, so `options` may not hold --json even when it was given; the raw arguments
    // are searched for that exact word instead.
    for (int i = 1; i < argc; ++i) json = json || std::string(argv[i]) == "--json";
    if (json) {
      std::printf("{\"step\":\"arguments\",\"error\":%s,\"exit\":%d}\n",
                  JsonString(error).c_str(), kExitUsage);
      // With --json the error goes out twice, as a record on stdout for the script and in words on
      // stderr.
      std::fprintf(stderr, "zarazod: %s\n", error.c_str());
    } else {
      std::fprintf(stderr, "zarazod: %s\nTry 'zarazod --help'.\n", error.c_str());
    }
    return kExitUsage;
  }
  if (options.version) {
    std::printf("%s\n", VersionLine());
    return kExitOk;
  }
  if (options.command == Command::kHelp) {
    std::printf("%s", CommandHelp(options.help_for));
    return kExitOk;
  }
  // An explicit --json wins even on a terminal; without it, output to a file or pipe gets plain
  // lines.
  OutputMode mode = options.json            ? OutputMode::kJson
                    : isatty(STDOUT_FILENO) ? OutputMode::kTerminal
                                            : OutputMode::kLines;
  // Never destroyed: the signal thread may still report through it while
  // the process ends.
  ProgressPrinter& printer = *new ProgressPrinter(mode);
  printer.SetVerbosity(options.verbosity == Verbosity::kQuiet     ? -1
                       : options.verbosity == Verbosity::kVerbose ? 1
                                                                  : 0);
  CancelWatch::Get(&printer);
  // A local of main, so the work folder's object outlives the command, which may still use the
  // drives file in it.
  WorkDir work;
  Context context{options, printer, work, WorkingDirectory(), log_path};
  if (!PrepareDrives(context, &error)) return Complain(context, error, kExitUsage);
  switch (options.command) {
    case Command::kDrives: return RunDrives(context);
    case Command::kInfo: return RunInfo(context);
    case Command::kEject:
    case Command::kClose:
    case Command::kLock:
    case Command::kUnlock: return RunTray(context);
    case Command::kBurn:
    case Command::kMkiso: return RunBurn(context);
    case Command::kWrite: return RunWrite(context);
    case Command::kLs: return RunLs(context);
    case Command::kBlank: return RunBlank(context);
    case Command::kRegister:
    case Command::kUnregister: return RunRegistration(context);
    // Already answered above; the case is listed so that the switch names this command too.
    case Command::kHelp: break;
  }
  return kExitOk;
}
