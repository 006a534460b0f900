// Where the tool's log goes. The module opens its process log beside the
// executable as it loads (its rule for every host); the tool moves it to the
// user's state folder instead, so that an installed tool leaves nothing in
// bin/ and a user finds the logs of the last runs in one place.
#ifndef ZARAZOD_TOOLS_ZARAZOD_RUN_LOG_H_
#define ZARAZOD_TOOLS_ZARAZOD_RUN_LOG_H_

#include <string>

#include <zarazod/wintypes.h>

namespace zarazod {

// How many runs' logs the state folder keeps.
constexpr int kKeptRunLogs = 20;

// The level mask of a --log-level word: "off", "error", "warning", "info"
// (the default), "trace" (everything), each taking the ones before it, or a
// number (the module's mask). False for anything else.
bool ParseLogLevel(const std::string& text, DWORD* mask);

// $XDG_STATE_HOME/zarazod, or ~/.local/state/zarazod; empty when neither
// variable gives an absolute folder.
std::string RunLogFolder();

// Closes the log the module opened at load and removes its file, then, unless
// `mask` is 0, opens a new one in RunLogFolder() at that level and removes
// the oldest logs beyond kKeptRunLogs. Returns the new log's POSIX path,
// empty when there is none (no folder, or it cannot be made).
std::string MoveRunLog(DWORD mask);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_RUN_LOG_H_
