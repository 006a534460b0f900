/*
 * Turns argv into an Options in one pass from left to right, steered by tables of commands and
 * media kinds and by small predicates about options. The first operand fixes the command, which
 * then decides what options are accepted and where further operands go. Conditions that depend on
 * the whole line, such as a missing source, are checked after the loop. The first problem ends the
 * parse with false and a message, and options then holds whatever was filled in so far.
 */
#include "command_line.h"

#include <cctype>
#include <cstring>

#include "run_log.h"

namespace zarazod {
namespace {

// The kind must be in lower case, because ProfileOfKind lowers its argument before comparing, and
// the profile must not be 0, which stands for an unknown kind.
struct KindRow {
  const char* kind;
  int profile;
};

// Only the medium's profile changes: the drive keeps the default set of a
// multi-format writer, since a drive that supports only DVD+R kinds is not
// counted as a writer at all.
constexpr KindRow kKinds[] = {
    {"cd-r", 0x09},   {"cd-rw", 0x0A},    {"dvd-r", 0x11},
    {"dvd-rw", 0x14}, {"dvd+r", 0x1B},    {"dvd+rw", 0x1A},
    {"dvd+r-dl", 0x2B}, {"bd-r", 0x41},   {"bd-re", 0x43},
};

struct CommandRow {
  const char* name;
  Command command;
};

// Names are matched exactly, case included, both for the command itself and for the operand of
// help. CommandName reads the same rows the other way round.
constexpr CommandRow kCommands[] = {
    {"help", Command::kHelp},         {"drives", Command::kDrives},
    {"info", Command::kInfo},         {"eject", Command::kEject},
    {"close", Command::kClose},       {"lock", Command::kLock},
    {"unlock", Command::kUnlock},     {"burn", Command::kBurn},
    {"mkiso", Command::kMkiso},       {"write", Command::kWrite},
    {"ls", Command::kLs},             {"blank", Command::kBlank},
    {"register", Command::kRegister}, {"unregister", Command::kUnregister},
};

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for negative values, which bytes above 0x7F become
  // where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "e" and "E:" both give 'E'; an empty text, "E:\" or "EF" is refused and leaves the drive as it
// was.
bool ParseDrive(const std::string& text, char* drive) {
  std::string letter = text;
  if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
  if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) return false;
  *drive = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  return true;
}

// Which options a command takes, beyond the global ones.
bool Takes(Command command, const std::string& option) {
  bool burning = command == Command::kBurn || command == Command::kMkiso;
  bool writing = command == Command::kBurn || command == Command::kWrite;
  if (option == "--drive") {
    // This is a list of exceptions: a new command takes --drive unless it is added here, while the
    // options below are granted to commands by name.
    return command != Command::kDrives && command != Command::kMkiso &&
           command != Command::kRegister && command != Command::kUnregister &&
           command != Command::kHelp;
  }
  if (option == "--method" || option == "--keep-image") return command == Command::kBurn;
  if (option == "--volume" || option == "--boot" || option == "--temp" ||
      option == "--dry-run") {
    return burning;
  }
  if (option == "--no-verify") return burning;
  if (option == "--eject" || option == "--force") return writing;
  if (option == "--full") return command == Command::kBlank;
  // An option not listed is refused. A new one needs a line here, a branch in ParseCommandLine
  // that stores it, and an entry in NeedsValue if it carries a value; without the branch it would
  // be accepted and have no effect.
  return false;
}

// Asked before the option is known to be valid, so global options and --emulate are listed too. An
// unknown option counts as a flag: "--foo=1" is reported as taking no value, "--foo" as unknown.
bool NeedsValue(const std::string& option) {
  return option == "--drive" || option == "--method" || option == "--volume" ||
         option == "--boot" || option == "--temp" || option == "--emulate" ||
         option == "--log-level";
}

// Options that mean the same before and after the command.
bool IsGlobal(const std::string& option) {
  return option == "--json" || option == "-q" || option == "--quiet" || option == "-v" ||
         option == "--verbose" || option == "--log-level";
}

}  // namespace

const char kUsage[] =
    "Usage: zarazod [GLOBAL OPTIONS] COMMAND [OPTIONS] [OPERANDS]\n"
    "Burns files, folders and images to CD, DVD and BD, and verifies them.\n"
    "\n"
    "Commands:\n"
    "  drives                    list the writers and their media\n"
    "  info [--drive L]          one writer in detail\n"
    "  eject|close|lock|unlock [--drive L]\n"
    "                            move the tray, lock or unlock the drive\n"
    "  burn [OPTIONS] SOURCE[=DEST]...\n"
    "                            burn files and folders, then verify them\n"
    "  mkiso [OPTIONS] OUT.iso SOURCE[=DEST]...\n"
    "                            make an image file instead of a disc\n"
    "  write [OPTIONS] IMAGE.iso\n"
    "                            burn an image file as it is\n"
    "  ls [--drive L | IMAGE.iso] [PATH]\n"
    "                            the files of a disc or an image\n"
    "  blank [--drive L] [--full]\n"
    "                            erase a rewritable disc\n"
    "  register|unregister       the module's COM registration\n"
    "  help [COMMAND]            this text, or one command's own\n"
    "\n"
    "Global options (before or after the command):\n"
    "  --emulate KIND[:IMAGE]    add an emulated drive (before the command)\n"
    "  --json                    one JSON object per event and per step\n"
    "  -q, --quiet               errors only\n"
    "  -v, --verbose             every step the library reports\n"
    "  --log-level LEVEL         off, error, warning, info (default), trace\n"
    "  -h, --help                help; COMMAND --help for that command\n"
    "  --version                 the version\n"
    "\n"
    "KIND: cd-r cd-rw dvd-r dvd-rw dvd+r dvd+rw dvd+r-dl bd-r bd-re\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad arguments, 3 the verification\n"
    "failed, 130 cancelled with Ctrl-C.\n"
    "\n"
    "Logs: $XDG_STATE_HOME/zarazod/ (default ~/.local/state/zarazod/), the\n"
    "last 20 runs.\n";

const char* CommandName(Command command) {
  for (const CommandRow& row : kCommands) {
    if (row.command == command) return row.name;
  }
  return "zarazod";
}

// Case does not matter: "DVD+R" is lowered and gives 0x1B. The parser relies on 0 to reject a kind
// it does not know.
int ProfileOfKind(const std::string& kind) {
  std::string lower = Lower(kind);
  for (const KindRow& row : kKinds) {
    if (lower == row.kind) return row.profile;
  }
  return 0;
}

bool ParseCommandLine(int argc, char** argv, Options* options, std::string* error) {
  *options = Options();
  bool have_command = false;
  bool operands_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" and an empty argument count as operands, and so does everything after "--", which
    // lets a source name begin with a dash.
    if (!operands_only && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        operands_only = true;
        continue;
      }
      if (arg == "-h" || arg == "--help") {
        // "burn --help" asks about burn, "--help burn" about the tool as a whole. Parsing stops
        // here, so later arguments are not looked at and the checks after the loop do not run.
        options->help_for = have_command ? options->command : Command::kHelp;
        options->command = Command::kHelp;
        return true;
      }
      if (arg == "--version") {
        options->version = true;
        return true;
      }
      std::string value;
      size_t equals = arg.find('=');
      // Just the long options split, and at the first "=": "--volume=a=b" gives the value "a=b",
      // while "-q=1" stays whole and ends up as an unknown option.
      bool inline_value = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
      if (inline_value) {
        value = arg.substr(equals + 1);
        arg.erase(equals);
      }
      if (NeedsValue(arg) && !inline_value) {
        if (i + 1 >= argc) {
          *error = arg + " needs a value";
          return false;
        }
        // The next argument is taken whatever it looks like: "--volume --help" sets the volume to
        // "--help". Advancing i keeps it from being parsed again.
        value = argv[++i];
      } else if (!NeedsValue(arg) && inline_value) {
        *error = arg + " takes no value";
        return false;
      }
      if (IsGlobal(arg)) {
        // The last branch of this chain assumes that what is left is --log-level, so a new global
        // option needs its own branch above it.
        if (arg == "--json") {
          options->json = true;
        } else if (arg == "-q" || arg == "--quiet") {
          options->verbosity = Verbosity::kQuiet;
        } else if (arg == "-v" || arg == "--verbose") {
          options->verbosity = Verbosity::kVerbose;
        } else if (!ParseLogLevel(value, &options->log_mask)) {
          *error = "--log-level is off, error, warning, info or trace, not '" + value + "'";
          return false;
        }
        continue;
      }
      if (arg == "--emulate") {
        if (have_command) {
          *error = "--emulate goes before the command";
          return false;
        }
        EmulatedMedium medium;
        // The split is at the first colon, so later ones stay in the path: "cd-r:/a:b.iso" gives
        // the kind "cd-r" and the image "/a:b.iso". Without a colon the whole value is the kind.
        size_t colon = value.find(':');
        medium.kind = value.substr(0, colon);
        if (colon != std::string::npos) medium.image = value.substr(colon + 1);
        if (ProfileOfKind(medium.kind) == 0) {
          *error = "unknown medium kind '" + medium.kind + "'";
          return false;
        }
        // "cd-r:" is refused instead of passing for "cd-r", which asks for no image.
        if (colon != std::string::npos && medium.image.empty()) {
          *error = "--emulate " + value + ": the image path is empty";
          return false;
        }
        options->emulate.push_back(medium);
        continue;
      }
      // Options are judged against the command, so it has to be known first: "burn --force"
      // passes, "--force burn" does not.
      if (!have_command || !Takes(options->command, arg)) {
        *error = "unknown option " + arg + (have_command ? " for this command" : "");
        return false;
      }
      if (arg == "--drive") {
        if (!ParseDrive(value, &options->drive)) {
          *error = "--drive takes a drive letter, not '" + value + "'";
          return false;
        }
      } else if (arg == "--method") {
        std::string method = Lower(value);
        if (method != "image" && method != "fly") {
          *error = "--method is image or fly, not '" + value + "'";
          return false;
        }
        options->on_the_fly = method == "fly";
      } else if (arg == "--volume") {
        options->volume = value;
      } else if (arg == "--boot") {
        options->boot = value;
      } else if (arg == "--temp") {
        options->temp = value;
      } else if (arg == "--keep-image") {
        options->keep_image = true;
      } else if (arg == "--no-verify") {
        options->verify = false;
      } else if (arg == "--dry-run") {
        options->dry_run = true;
      } else if (arg == "--eject") {
        options->eject = true;
      } else if (arg == "--force") {
        options->force = true;
      } else if (arg == "--full") {
        options->full = true;
      }
      continue;
    }
    if (!have_command) {
      bool known = false;
      for (const CommandRow& row : kCommands) {
        if (arg == row.name) {
          options->command = row.command;
          known = true;
        }
      }
      if (!known) {
        *error = "unknown command '" + arg + "'";
        return false;
      }
      have_command = true;
      continue;
    }
    if (options->command == Command::kHelp) {
      // help COMMAND
      bool known = false;
      for (const CommandRow& row : kCommands) {
        // A name matches only while help_for is still kHelp. In "help burn ls" the first name
        // changes it, so "ls" finds no row and is refused.
        if (arg == row.name && options->help_for == Command::kHelp) {
          options->help_for = row.command;
          known = true;
        }
      }
      if (!known) {
        *error = "no help for '" + arg + "'";
        return false;
      }
    } else if (options->command == Command::kBurn) {
      // Kept as typed, "=DEST" included; no splitting happens here.
      options->items.push_back(arg);
    } else if (options->command == Command::kWrite && options->output.empty()) {
      // For write, output is the image to read. A second operand finds it filled and falls through
      // to the error at the end of the chain.
      options->output = arg;
    } else if (options->command == Command::kLs) {
      // An operand that is no disc path (those start at the root) and names
      // an image: ls IMAGE.iso [PATH].
      const bool image = options->output.empty() && options->disc_path.empty() &&
                         arg[0] != '/' && arg[0] != '\\' && arg.size() > 4 &&
                         Lower(arg.substr(arg.size() - 4)) == ".iso";
      // "disc.iso /docs" fills output and then disc_path. "./a.ISO" is an image too, but "/a.iso"
      // is a path on the disc, and so is a bare ".iso". Once either field is set, a further
      // operand can no longer be the image.
      if (image) {
        options->output = arg;
      } else if (options->disc_path.empty()) {
        options->disc_path = arg;
      } else {
        *error = "unexpected operand '" + arg + "'";
        return false;
      }
    } else if (options->command == Command::kMkiso) {
      // The first operand is the file to make and the rest are sources, so the order matters here,
      // unlike for burn.
      if (options->output.empty()) {
        options->output = arg;
      } else {
        options->items.push_back(arg);
      }
    } else {
      *error = "unexpected operand '" + arg + "'";
      return false;
    }
  }
  if (!have_command) {
    *error = "no command given";
    return false;
  }
  // This has to wait for the end of the loop, since --drive may stand before or after the image.
  if (options->command == Command::kLs && options->drive != 0 && !options->output.empty()) {
    *error = "ls takes --drive or an IMAGE.iso, not both";
    return false;
  }
  if (options->command == Command::kWrite && options->output.empty()) {
    *error = "write needs the IMAGE.iso to burn";
    return false;
  }
  // "mkiso out.iso" lands here as well: its one operand went to output and left items empty, which
  // is why the message names both.
  if ((options->command == Command::kBurn || options->command == Command::kMkiso) &&
      options->items.empty()) {
    *error = options->command == Command::kMkiso
                 ? "mkiso needs OUT.iso and at least one SOURCE"
                 : "nothing to burn: give at least one SOURCE";
    return false;
  }
  return true;
}

}  // namespace zarazod
