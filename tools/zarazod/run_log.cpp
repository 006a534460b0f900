/*
 * Closes and deletes the log that was open at load and starts another in the user's state folder.
 * MoveRunLog drives the steps: RunLogFolder names the folder, MakeFolders creates it, KeepNewest
 * thins out old logs, and only then is the new one opened. ParseLogLevel turns a word or number
 * into a mask such as MoveRunLog takes, where 0 means no log at all.
 */
#include "run_log.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <cstdlib>
#include <vector>

#include <zarazod/qvlog.h>
#include <zarazod/qvposixpath.h>

#include "host_system.h"

namespace zarazod {
namespace {

constexpr const char kLogPrefix[] = "zarazod.";
constexpr const char kLogSuffix[] = ".log";

bool MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    // Cuts the path at each slash: "/home/u/x" tries "/home", "/home/u" and "/home/u/x", parents
    // first. Starting at 1 skips the root.
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (!MakeFolder(part)) return false;
  }
  PathFacts facts;
  return ExaminePath(path, true, &facts) && facts.directory;
}

bool IsRunLog(const std::string& name) {
  const size_t prefix = sizeof kLogPrefix - 1, suffix = sizeof kLogSuffix - 1;
  // The length test comes first because "zarazod.log" matches both ends by sharing one dot, and a
  // name shorter than the suffix would make the subtraction wrap.
  return name.size() > prefix + suffix && name.compare(0, prefix, kLogPrefix) == 0 &&
         name.compare(name.size() - suffix, suffix, kLogSuffix) == 0;
}

// Oldest first by the time of the last write; the names, which carry the
// process id, break ties.
void KeepNewest(const std::string& folder, size_t keep) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::pair<long long, std::string>> logs;
  while (dirent* entry = readdir(dir)) {
    if (!IsRunLog(entry->d_name)) continue;
    PathFacts facts;
    std::string path = folder + "/" + entry->d_name;
    if (ExaminePath(path, false, &facts) && facts.regular) logs.emplace_back(facts.modified_ns, path);
  }
  closedir(dir);
  if (logs.size() <= keep) return;
  std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second < b.second;
  });
  // With 22 logs and a keep of 19 this removes the first three, the oldest after the sort.
  for (size_t i = 0; i + keep < logs.size(); ++i) unlink(logs[i].second.c_str());
}

}  // namespace

bool ParseLogLevel(const std::string& text, DWORD* mask) {
  using namespace qvlib;
  struct Row {
    const char* name;
    DWORD mask;
  };
  const Row rows[] = {
      {"off", 0},
      {"error", LOG_LEVEL_ERROR},
      {"warning", LOG_LEVEL_ERROR | LOG_LEVEL_WARNING},
      {"info", LOG_LEVEL_ERROR | LOG_LEVEL_WARNING | LOG_LEVEL_INFO},
      {"trace", 0x3F},
  };
  for (const Row& row : rows) {
    if (text == row.name) {
      *mask = row.mask;
      return true;
    }
  }
  if (text.empty() || text.size() > 3) return false;
  char* end = nullptr;
  // Base 0 reads "63" as decimal, "0x3" as hex and "077" as octal; "-1" wraps to a huge value and
  // fails the range test.
  unsigned long number = std::strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || number > 0xFF) return false;
  *mask = static_cast<DWORD>(number);
  return true;
}

std::string RunLogFolder() {
  const char* state = getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/zarazod";
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/zarazod";
  return std::string();
}

std::string MoveRunLog(DWORD mask) {
  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  const std::string at_load = qvlib::posixpath::ToPosix(log->GetFileName().str());
  // The name is read before Close, and the file goes only if closing succeeded. This comes before
  // the test of mask, so "off" drops the load-time log too.
  if (log->Close(false) && !at_load.empty()) unlink(at_load.c_str());
  if (mask == 0) return std::string();
  const std::string folder = RunLogFolder();
  if (folder.empty() || !MakeFolders(folder)) return std::string();
  // One slot for the log about to be opened.
  KeepNewest(folder, kKeptRunLogs - 1);
  log->SetLevel(mask);
  // The process id keeps two runs in the same second apart.
  log->SetPath(qvlib::posixpath::ToWindows(folder + "/zarazod." + std::to_string(getpid())).c_str());
  if (!log->Open(false, false)) return std::string();
  return qvlib::posixpath::ToPosix(log->GetFileName().str());
}

}  // namespace zarazod
