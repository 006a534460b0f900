// The file names inside the texts the library's source and verification
// events carry, for the JSON objects and the failure lines that name them.
#ifndef ZARAZOD_TOOLS_ZARAZOD_EVENT_FILES_H_
#define ZARAZOD_TOOLS_ZARAZOD_EVENT_FILES_H_

#include <string>

namespace zarazod {

struct EventFiles {
  std::string file;       // the source (POSIX path) or the disc's copy
  std::string disc_name;  // NAME_CHANGED: where the disc holds it ("/a/x_1")
  std::string reason;     // LEFT_OUT, SOURCE_UNREADABLE: why, in words
  bool on_disc = false;   // VERIFY_FILE: `file` is the disc's copy
};

// Splits the wide text of `event` (41 to 45). The library quotes its paths
// with '"', which a Windows-side name cannot hold (it travels as a private
// character), so the first quoted text is always the whole source path.
// Texts of other shapes leave the fields empty.
EventFiles FilesOfEvent(int event, const std::wstring& text);

// One line for a person naming what a source event found: "written to the
// disc as /a/x_1: /src/x:1", "left out (a FIFO): /src/pipe", "cannot be
// read (...): /src/secret"; the library's own text for other shapes.
std::string FindingLine(int event, const std::wstring& text);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_EVENT_FILES_H_
