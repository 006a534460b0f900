// burn --dry-run and mkiso --dry-run: what the disc would hold, measured
// from the sources, and nothing written.
#ifndef ZARAZOD_TOOLS_ZARAZOD_DRY_RUN_H_
#define ZARAZOD_TOOLS_ZARAZOD_DRY_RUN_H_

#include <string>
#include <vector>

#include "burn_plan.h"

namespace zarazod {

struct DryRunTally {
  long long files = 0;
  long long folders = 0;
  long long bytes = 0;    // the files' contents
  long long sectors = 0;  // a lower bound of the image: contents and records
  // Entries the disc holds under another name, or not at all.
  std::vector<std::string> notes;
};

// The plan's sources as the burn will take them: the library's walk and
// name mapping (QVSurveySources), its findings as notes.
DryRunTally MeasurePlan(const BurnPlan& plan);

// The nominal capacity in 2048-byte sectors of a medium kind by its media
// flag word ("DVD-R"), 0 when the kind is unknown.
long long NominalSectors(unsigned long media_type);

// "3.2 MB" (decimal units, as discs are sold).
std::string Megabytes(long long bytes);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_DRY_RUN_H_
