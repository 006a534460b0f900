/*
 * Holds the commands' help texts as constants and picks one by command. CommandHelp returns a
 * pointer to a constant, so the caller must not free it and it stays valid for the whole run.
 * Commands used in the same way share a text. Each text here ends with its own line break, while
 * VersionLine has none, so the two are not printed alike. The build has to define ZARAZOD_VERSION,
 * or compilation stops.
 */
#include "help.h"

#ifndef ZARAZOD_VERSION
#error "the build defines ZARAZOD_VERSION"
#endif

namespace zarazod {
namespace {

// Adjacent literals are joined into one string, so a line without its \n runs into the next.
constexpr const char kDrivesHelp[] =
    "Usage: zarazod drives\n"
    "Lists every writer: its letter, name, what it can write, and the medium\n"
    "in it, read without waiting and without moving the tray.\n"
    "\n"
    "Example:\n"
    "  zarazod --emulate dvd-r drives\n";

constexpr const char kInfoHelp[] =
    "Usage: zarazod info [--drive L]\n"
    "One writer in detail: name, capabilities, tray, the medium's kind and\n"
    "state.\n"
    "\n"
    "  --drive L      the writer, by letter (E, e or E:); default the first\n"
    "\n"
    "Example:\n"
    "  zarazod info --drive F\n";

// One text for four commands, so a change here must hold for eject, close, lock and unlock alike.
constexpr const char kTrayHelp[] =
    "Usage: zarazod eject|close|lock|unlock [--drive L]\n"
    "Opens or closes the tray, or locks and unlocks it. close on an empty\n"
    "drive succeeds and says so; lock needs a medium in the drive.\n"
    "\n"
    "  --drive L      the writer; default the first\n"
    "\n"
    "Example:\n"
    "  zarazod eject --drive E\n";

constexpr const char kBurnHelp[] =
    "Usage: zarazod burn [OPTIONS] SOURCE[=DEST]...\n"
    "Waits for a medium, burns the files and folders, then reads every file\n"
    "back and compares it with its source. SOURCE lands in the disc folder\n"
    "DEST (default the root) under its own name; a folder written with a\n"
    "trailing slash puts its contents there.\n"
    "\n"
    "  --drive L          the writer; default the first\n"
    "  --method image|fly through an image file (default) or on the fly\n"
    "  --volume NAME      the disc's name; default the single source's name\n"
    "  --boot FILE        a boot image (El Torito)\n"
    "  --temp DIR         where the image is built; default under $TMPDIR\n"
    "  --keep-image       keep the image after a good burn\n"
    "  --no-verify        skip the verification\n"
    "  --dry-run          say what would be burned and write nothing\n"
    "  --force            overwrite a written rewritable medium\n"
    "  --eject            open the tray when done\n"
    "\n"
    "Example:\n"
    "  zarazod burn --method fly ~/Photos=/Backup notes.txt\n";

// The example's trailing slash puts the contents of ~/Photos in the image's root; without it the
// root would hold a folder Photos.
constexpr const char kMkisoHelp[] =
    "Usage: zarazod mkiso [OPTIONS] OUT.iso SOURCE[=DEST]...\n"
    "Makes the image file a disc would hold, and verifies it. The folder of\n"
    "OUT.iso must exist; an existing file is replaced, a failed run leaves\n"
    "none.\n"
    "\n"
    "  --volume NAME      the image's volume name\n"
    "  --boot FILE        a boot image (El Torito)\n"
    "  --temp DIR         where the image is built first\n"
    "  --no-verify        skip the verification\n"
    "  --dry-run          say what the image would hold and write nothing\n"
    "\n"
    "Example:\n"
    "  zarazod mkiso photos.iso ~/Photos/\n";

// RunWrite checks the image's size before it looks for a writer, so an unusable file is refused
// even with no drive present.
constexpr const char kWriteHelp[] =
    "Usage: zarazod write [OPTIONS] IMAGE.iso\n"
    "Burns an existing image file as it is, sector for sector, and closes\n"
    "the disc.\n"
    "\n"
    "  --drive L          the writer; default the first\n"
    "  --force            overwrite a written rewritable medium\n"
    "  --eject            open the tray when done\n"
    "\n"
    "Example:\n"
    "  zarazod write --drive E photos.iso\n";

// RunLs turns an empty PATH into / and shows a dash in place of a folder's size.
constexpr const char kLsHelp[] =
    "Usage: zarazod ls [--drive L | IMAGE.iso] [PATH]\n"
    "Lists a folder of the disc in a writer, or of an image file, with each\n"
    "entry's size and time (UTC); folders end in /. PATH is a folder on the\n"
    "disc, / (the root) by default.\n"
    "\n"
    "  --drive L          the writer; default the first\n"
    "\n"
    "Example:\n"
    "  zarazod ls photos.iso /Photos\n";

constexpr const char kBlankHelp[] =
    "Usage: zarazod blank [--drive L] [--full]\n"
    "Erases the rewritable disc in a writer (CD-RW, DVD-RW, DVD+RW, BD-RE),\n"
    "so that the next burn finds it blank. Write-once and pressed discs are\n"
    "refused.\n"
    "\n"
    "  --drive L          the writer; default the first\n"
    "  --full             go over the whole disc, not only what makes it\n"
    "                     read blank (slower)\n"
    "\n"
    "Example:\n"
    "  zarazod blank --drive E\n";

constexpr const char kRegistrationHelp[] =
    "Usage: zarazod register|unregister\n"
    "Runs the module's own COM registration (or its removal), as regsvr32\n"
    "does.\n"
    "\n"
    "Example:\n"
    "  ZARAZOD_REGISTRY=~/registry.reg zarazod register\n";

}  // namespace

// The switch has no default label, so a compiler that checks enum switches can point out a new
// command without a case here.
const char* CommandHelp(Command command) {
  switch (command) {
    case Command::kDrives: return kDrivesHelp;
    case Command::kInfo: return kInfoHelp;
    case Command::kEject:
    case Command::kClose:
    case Command::kLock:
    case Command::kUnlock: return kTrayHelp;
    case Command::kBurn: return kBurnHelp;
    case Command::kMkiso: return kMkisoHelp;
    case Command::kWrite: return kWriteHelp;
    case Command::kLs: return kLsHelp;
    case Command::kBlank: return kBlankHelp;
    case Command::kRegister:
    case Command::kUnregister: return kRegistrationHelp;
    // Leaves the switch for the general usage text, which a value outside the enumerators would
    // also get.
    case Command::kHelp: break;
  }
  return kUsage;
}

// The literals are joined at compile time, so ZARAZOD_VERSION must expand to a quoted string; a
// bare number would not compile.
const char* VersionLine() { return "zarazod " ZARAZOD_VERSION; }

}  // namespace zarazod
