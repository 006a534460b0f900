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
#include "host_system.h"
#include "names.h"
#include "progress.h"
#include "work_dir.h"

namespace zarazod {

std::string AbsolutePath(const std::string& path, const std::string& cwd) {
  return CleanPath(path, cwd);
}

int Fail(Context& context, const std::string& what, HRESULT hr, int status, bool cancelled) {
  context.printer.Outcome(cancelled ? "cancelled" : "failed", hr,
                          "\"what\":" + JsonString(what) + ",\"exit\":" + std::to_string(status));
  context.printer.Warn("zarazod: " + what + (cancelled ? " cancelled: " : " failed: ") +
                       ResultHex(hr) + " " + ResultName(hr));
  return status;
}

int Complain(Context& context, const std::string& text, int status) {
  context.printer.Warn("zarazod: " + text);
  return status;
}

namespace {

constexpr const char kDrivesVariable[] = "ZARAZOD_DRIVES";

// Points ZARAZOD_DRIVES at a drives file of our own when the command needs
// emulated drives: mkiso's throwaway drive alone, or the --emulate drives
// after those of the file already named.
bool PrepareDrives(Context& context, std::string* error) {
  const Options& options = context.options;
  std::vector<EmulatedDrive> drives;
  std::string existing;
  if (options.command == Command::kMkiso) {
    EmulatedDrive drive;
    drive.profile = ProfileOfKind("bd-r");
    drive.image = AbsolutePath(options.output, context.cwd);
    drive.letter = 'E';
    std::string folder = drive.image.substr(0, drive.image.rfind('/'));
    struct stat st;
    if (!folder.empty() && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      std::string typed = options.output;
      size_t slash = typed.rfind('/');
      *error = "no such folder: " + (slash == std::string::npos ? folder : typed.substr(0, slash));
      return false;
    }
    drives.push_back(drive);
  } else if (!options.emulate.empty()) {
    const char* named = getenv(kDrivesVariable);
    if (named != nullptr) existing = AbsolutePath(named, context.cwd);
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
  std::string folder = context.work.path();
  if (folder.empty()) {
    *error = "cannot make a temporary folder";
    return false;
  }
  std::string file = folder + "/drives.ini";
  if (!WriteDrivesFile(existing, &drives, file, error)) return false;
  SetEnvironment(kDrivesVariable, file);
  return true;
}

std::string WorkingDirectory() {
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

}  // namespace
}  // namespace zarazod

int main(int argc, char** argv) {
  using namespace zarazod;
  // Before any thread exists, so that all of them leave the signals to the
  // watch.
  CancelWatch::BlockSignals();
  Options options;
  std::string error;
  if (!ParseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zarazod: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  if (options.command == Command::kHelp) {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  OutputMode mode = options.json            ? OutputMode::kJson
                    : isatty(STDOUT_FILENO) ? OutputMode::kTerminal
                                            : OutputMode::kLines;
  // Never destroyed: the signal thread may still report through it while
  // the process ends.
  ProgressPrinter& printer = *new ProgressPrinter(mode);
  CancelWatch::Get(&printer);
  WorkDir work;
  Context context{options, printer, work, WorkingDirectory()};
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
    case Command::kRegister:
    case Command::kUnregister: return RunRegistration(context);
    case Command::kHelp: break;
  }
  return kExitOk;
}
