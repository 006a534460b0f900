// ls: a folder of the disc in a writer, or of an image file, read back
// through the library as the verification reads it.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <zarazod/qvdiscfolder.h>
#include <zarazod/qvposixpath.h>

#include "commands.h"
#include "host_system.h"
#include "names.h"
#include "progress.h"
#include "session.h"

namespace zarazod {
namespace {

// Owns its name as UTF-8, so the listing can be sorted and printed after the walk over the disc
// folder has ended.
struct Entry {
  std::string name;
  bool folder = false;
  unsigned long long size = 0;
  long long modified = 0;  // seconds since 1970, UTC
};

// Callback for QVListDiscFolder: context is the vector that RunLs passes, and each call appends
// one entry to it.
void Collect(const QVDiscEntry* entry, void* context) {
  // FILETIME counts 100 ns steps from 1601.
  constexpr long long kSteps = 10000000, kFrom1601 = 11644473600LL;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const unsigned long long stamp =
      (static_cast<unsigned long long>(entry->modified.dwHighDateTime) << 32) |
      entry->modified.dwLowDateTime;
  Entry e;
  e.name = qvlib::posixpath::Utf8FromWide(entry->name);
  e.folder = entry->isFolder != 0;
  e.size = entry->size;
  // The quotient is made signed before the subtraction, so times before 1970 come out negative:
  // stamp 116444736000000000 gives 11644473600 - 11644473600 = 0, and stamp 0 gives -11644473600.
  e.modified = static_cast<long long>(stamp / kSteps) - kFrom1601;
  static_cast<std::vector<Entry>*>(context)->push_back(e);
}

std::string Time(long long seconds) {
  struct tm utc;
  char text[32];
  // strftime returns 0 when the text does not fit and leaves the buffer undefined, so that case
  // gets the fallback text too.
  if (!UtcTime(seconds, &utc) || strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc) == 0) {
    return "(no time)";
  }
  return text;
}

}  // namespace

int RunLs(Context& context) {
  const Options& options = context.options;
  Session session;
  int status = kExitOk;
  qvlib::CQVWriter* writer = PickWriter(context, session, &status);
  if (writer == nullptr) return status;
  const std::string where =
      options.output.empty() ? std::string(1, static_cast<char>(writer->m_cDriveLetter)) + ":"
                             : options.output;
  if (writer->IsMediaIn() < 0) {
    return Complain(context, "there is no medium in " + where, kExitFailed);
  }
  qvlib::QVMediaInfo medium = {0, 0};
  // A failed GetMediaInfo does not end the command: the listing is tried anyway.
  if (writer->GetMediaInfo(&medium) >= 0 && medium.nMediaStatus == 1) {
    return Complain(context, "the " + MediaKindName(medium.dwMediaType) + " in " + where +
                                 " is blank: no files to list",
                    kExitFailed);
  }
  const std::string path = options.disc_path.empty() ? "/" : options.disc_path;
  std::vector<Entry> entries;
  const HRESULT hr = QVListDiscFolder(writer, qvlib::posixpath::WideFromUtf8(path).c_str(),
                                      &Collect, &entries);
  // The HRESULT forms of ERROR_PATH_NOT_FOUND and ERROR_FILE_NOT_FOUND. Both are negative, so they
  // must be tested before the general failure below.
  if (hr == static_cast<HRESULT>(0x80070003) || hr == static_cast<HRESULT>(0x80070002)) {
    return Complain(context, "no folder " + path + " on " + where, kExitFailed);
  }
  if (hr < 0) return Fail(context, "reading " + path + " on " + where, hr, kExitFailed);
  // Folders first, then by name, as a person scans a listing.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    // Names compare byte by byte, so "Zoo" comes before "apple".
    return a.name < b.name;
  });
  for (const Entry& e : entries) {
    context.printer.Json("{\"name\":" + JsonString(e.name) +
                         ",\"folder\":" + (e.folder ? "true" : "false") +
                         ",\"size\":" + std::to_string(e.size) +
                         ",\"modified\":" + JsonString(Time(e.modified)) + "}");
    // A 64-bit size has at most 20 digits, so 24 bytes hold it with the terminator.
    char size[24];
    std::snprintf(size, sizeof size, "%12llu", e.size);
    context.printer.Say(std::string(e.folder ? "           -" : size) + "  " + Time(e.modified) +
                        "  " + e.name + (e.folder ? "/" : ""));
  }
  context.printer.Outcome("ls", S_OK, "\"entries\":" + std::to_string(entries.size()));
  return kExitOk;
}

}  // namespace zarazod
