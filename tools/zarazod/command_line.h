// What a user typed: the command, its options and its operands.
#ifndef ZARAZOD_TOOLS_ZARAZOD_COMMAND_LINE_H_
#define ZARAZOD_TOOLS_ZARAZOD_COMMAND_LINE_H_

#include <string>
#include <vector>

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
  kRegister,
  kUnregister,
};

// --emulate KIND[:IMAGE].
struct EmulatedMedium {
  std::string kind;   // "dvd-r", ...
  std::string image;  // POSIX path as typed; empty for a throwaway medium
};

struct Options {
  Command command = Command::kHelp;
  std::vector<EmulatedMedium> emulate;
  bool json = false;
  char drive = 0;  // upper case; 0: the first writer
  bool on_the_fly = false;
  std::string volume;
  std::string boot;  // POSIX paths as typed
  std::string temp;
  bool keep_image = false;
  bool verify = true;
  std::string output;              // mkiso's OUT.iso
  std::vector<std::string> items;  // SOURCE[=DEST] as typed
};

// Parses argv[1..]. On a mistake returns false with `error` saying what is
// wrong in a few words; nothing has happened then.
bool ParseCommandLine(int argc, char** argv, Options* options,
                      std::string* error);

// The profile number of an --emulate kind, 0 for an unknown kind.
int ProfileOfKind(const std::string& kind);

extern const char kUsage[];

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_COMMAND_LINE_H_
