#include "dry_run.h"

#include <cstdio>
#include <vector>

#include <zarazod/qvposixpath.h>
#include <zarazod/qvsourcesurvey.h>
#include <zarazod/qvwriterevent.h>

#include "event_files.h"

#include "host_system.h"

namespace zarazod {
namespace {

// Volume descriptors, path tables and the root's records of both trees:
// what an image holds before any file.
constexpr long long kImageHeadSectors = 24;

// A finding of the library's walk as a line of the dry run.
void CALLBACK NoteFinding(int event, const wchar_t* text, void* context) {
  auto* tally = static_cast<DryRunTally*>(context);
  tally->notes.push_back(FindingLine(event, text != nullptr ? text : L""));
}

}  // namespace

DryRunTally MeasurePlan(const BurnPlan& plan) {
  DryRunTally tally;
  // The burn's own walk and name mapping, so the dry run never tells a
  // story of its own about what the disc will hold.
  std::vector<const wchar_t*> sources, destinations;
  for (const std::wstring& source : plan.burn_sources) sources.push_back(source.c_str());
  for (const std::wstring& folder : plan.burn_destinations) destinations.push_back(folder.c_str());
  QVSourceTotals totals = {0, 0, 0, 0};
  if (!sources.empty()) {
    QVSurveySources(sources.data(), destinations.data(), static_cast<ULONG>(sources.size()),
                    &NoteFinding, &tally, &totals);
  }
  tally.files = static_cast<long long>(totals.files);
  tally.folders = static_cast<long long>(totals.folders);
  tally.bytes = static_cast<long long>(totals.fileBytes);
  // One sector of records per folder and tree at least.
  tally.sectors = kImageHeadSectors + static_cast<long long>(totals.fileSectors) + 2 * tally.folders;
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
