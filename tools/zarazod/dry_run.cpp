#include "dry_run.h"

#include <dirent.h>

#include <cstdio>
#include <utility>
#include <vector>

#include <zarazod/qvposixpath.h>

#include "host_system.h"

namespace zarazod {
namespace {

constexpr long long kSector = 2048;
// Volume descriptors, path tables and the root's records of both trees:
// what an image holds before any file.
constexpr long long kImageHeadSectors = 24;

long long Sectors(long long bytes) { return (bytes + kSector - 1) / kSector; }

// The single place where entries the disc cannot hold as they are get
// named: names it must change, entries it leaves out. Today the walk only
// names what is neither a file nor a folder; the name mapping adds its
// renames here.
void NoteEntry(const std::string& path, const PathFacts& st, DryRunTally* tally) {
  if (st.regular || st.directory) return;
  tally->notes.push_back("not a file or folder: " + path);
}

// `above` holds the folders on the way down, so that a link back to one of
// them is named instead of walked for ever.
void Walk(const std::string& path, DryRunTally* tally,
          std::vector<std::pair<unsigned long long, unsigned long long>>* above) {
  PathFacts st;
  if (!ExaminePath(path, false, &st)) {
    tally->notes.push_back("cannot be read: " + path);
    return;
  }
  if (st.link && !ExaminePath(path, true, &st)) {
    tally->notes.push_back("a link to nothing: " + path);
    return;
  }
  NoteEntry(path, st, tally);
  if (st.regular) {
    ++tally->files;
    tally->bytes += st.size;
    tally->sectors += Sectors(st.size);
    return;
  }
  if (!st.directory) return;
  const std::pair<unsigned long long, unsigned long long> id(st.volume, st.file);
  for (const auto& folder : *above) {
    if (folder == id) {
      tally->notes.push_back("a link back to a folder above it: " + path);
      return;
    }
  }
  ++tally->folders;
  // One sector of records per folder and tree at least.
  tally->sectors += 2;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    tally->notes.push_back("cannot be read: " + path);
    return;
  }
  above->push_back(id);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    Walk(path + "/" + name, tally, above);
  }
  above->pop_back();
  closedir(dir);
}

}  // namespace

DryRunTally MeasurePlan(const BurnPlan& plan) {
  DryRunTally tally;
  tally.sectors = kImageHeadSectors;
  for (const std::wstring& source : plan.verify_sources) {
    std::vector<std::pair<unsigned long long, unsigned long long>> above;
    Walk(qvlib::posixpath::ToPosix(source), &tally, &above);
  }
  return tally;
}

long long NominalSectors(unsigned long media_type) {
  switch (media_type) {
    case 0x6: case 0x3: return 359844;  // 80-minute CD
    case 0x30: case 0x31: return 2298496;
    case 0x50: case 0x51: return 2295104;
    case 0x300: return 4171712;
    case 0x500: return 4173824;
    case 0x6000000: case 0x6000001: return 12219392;
    default: return 0;
  }
}

std::string Megabytes(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace zarazod
