// Each command's own help page, and the version line.
#ifndef ZARAZOD_TOOLS_ZARAZOD_HELP_H_
#define ZARAZOD_TOOLS_ZARAZOD_HELP_H_

#include "command_line.h"

namespace zarazod {

// The usage, options and an example of `command`; the overview (kUsage) for
// Command::kHelp.
const char* CommandHelp(Command command);

// "zarazod 2.0.0", the package's version.
const char* VersionLine();

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_HELP_H_
