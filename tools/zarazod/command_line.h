// What a user typed: the command, its options and its operands.
#ifndef ZARAZOD_TOOLS_ZARAZOD_COMMAND_LINE_H_
#define ZARAZOD_TOOLS_ZARAZOD_COMMAND_LINE_H_

#include <string>
#include <vector>

#include <zarazod/wintypes.h>

namespace zarazod {

enum class Command {
  kHelp,
  kDrives,
  kInfo,
  kEject,
  kClose,
  kLock,
  kUnlock,
  kBurn,
  kMkiso,
  kWrite,
  kLs,
  kBlank,
  kRegister,
  kUnregister,
};

// Errors, warnings and info lines: what a user reads after a failed run,
// without the entry and exit trace that fills megabytes.
constexpr DWORD kDefaultLogMask = 0x0B;

// --emulate KIND[:IMAGE].
struct EmulatedMedium {
  std::string kind;   // "dvd-r", ...
  std::string image;  // POSIX path as typed; empty for a throwaway medium
};

// -q, -v.
enum class Verbosity { kQuiet, kNormal, kVerbose };

struct Options {
  Command command = Command::kHelp;
  // `COMMAND --help` or `help COMMAND`: that command's own page; kHelp for
  // the overview.
  Command help_for = Command::kHelp;
  bool version = false;
  Verbosity verbosity = Verbosity::kNormal;
  DWORD log_mask = kDefaultLogMask;
  std::vector<EmulatedMedium> emulate;
  bool json = false;
  char drive = 0;  // upper case; 0: the first writer
  bool on_the_fly = false;
  std::string volume;
  std::string boot;  // POSIX paths as typed
  std::string temp;
  bool keep_image = false;
  bool verify = true;
  bool dry_run = false;
  bool eject = false;
  bool force = false;  // overwrite a written rewritable medium
  bool full = false;   // blank: all of the medium
  std::string output;              // mkiso's OUT.iso, write's and ls's IMAGE.iso
  std::string disc_path;           // ls's PATH on the disc
  std::vector<std::string> items;  // SOURCE[=DEST] as typed
};

// Parses argv[1..]. On a mistake returns false with `error` saying what is
// wrong in a few words; nothing has happened then.
bool ParseCommandLine(int argc, char** argv, Options* options,
                      std::string* error);

// The profile number of an --emulate kind, 0 for an unknown kind.
int ProfileOfKind(const std::string& kind);

extern const char kUsage[];

// The name a user types for `command` ("burn").
const char* CommandName(Command command);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_COMMAND_LINE_H_
