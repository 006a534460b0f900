/*
 * Takes apart the quoted texts of the library's events and words them again as lines with POSIX
 * paths. FilesOfEvent checks the shape step by step and sets the source path last, so for a source
 * event an empty file means the text was not understood. FindingLine relies on that: it then
 * returns the library's own text, and otherwise builds its line from the fields.
 */
#include "event_files.h"

#include <cwctype>

#include <zarazod/qvposixpath.h>
#include <zarazod/qvwriterevent.h>

namespace zarazod {
namespace {

// A path of the disc: "\a\b" as "/a/b".
std::string DiscPath(const std::wstring& disc) {
  std::string out = qvlib::posixpath::Utf8FromWide(disc);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out.empty() ? "/" : out;
}

// at may equal the length of text but not pass it, or compare throws; close + 1 keeps to that.
bool StartsWith(const std::wstring& text, size_t at, const std::wstring& prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

}  // namespace

EventFiles FilesOfEvent(int event, const std::wstring& text) {
  EventFiles files;
  if (event == qvlib::WRITER_EVENT_VERIFY_FILE) {
    // Only drive C: maps to the POSIX root; another letter is the disc's.
    files.on_disc =
        text.size() >= 2 && text[1] == L':' && std::towupper(text[0]) != L'C';
    files.file = files.on_disc ? DiscPath(text.substr(2)) : qvlib::posixpath::ToPosix(text);
    return files;
  }
  if (text.size() < 2 || text[0] != L'"') return files;
  const size_t close = text.find(L'"', 1);
  if (close == std::wstring::npos) return files;
  const std::wstring source = text.substr(1, close - 1);
  const std::wstring as = L" is written to the disc as \"";
  if (event == qvlib::WRITER_EVENT_NAME_CHANGED) {
    if (!StartsWith(text, close + 1, as) || text.back() != L'"') return files;
    const size_t from = close + 1 + as.size();
    // When the text ends right after the opening quote, that same quote has passed the test for
    // the closing one; returning here keeps the length below from wrapping around.
    if (text.size() < from + 1) return files;
    files.disc_name = DiscPath(text.substr(from, text.size() - 1 - from));
  } else if (event == qvlib::WRITER_EVENT_LEFT_OUT ||
             event == qvlib::WRITER_EVENT_SOURCE_UNREADABLE) {
    // "\"C:\x\" is left out: a FIFO", "\"C:\x\" cannot be read: ..."
    const size_t colon = text.find(L": ", close);
    // The search starts at the closing quote, so a ": " inside the source path is not taken for
    // the start of the reason.
    if (colon != std::wstring::npos) {
      files.reason = qvlib::posixpath::Utf8FromWide(text.substr(colon + 2));
    }
  }
  files.file = qvlib::posixpath::ToPosix(source);
  return files;
}

std::string FindingLine(int event, const std::wstring& text) {
  const EventFiles files = FilesOfEvent(event, text);
  if (files.file.empty()) return qvlib::posixpath::Utf8FromWide(text);
  if (event == qvlib::WRITER_EVENT_NAME_CHANGED) {
    return "written to the disc as " + files.disc_name + ": " + files.file;
  }
  if (event == qvlib::WRITER_EVENT_LEFT_OUT) return "left out (" + files.reason + "): " + files.file;
  return "cannot be read (" + files.reason + "): " + files.file;
}

}  // namespace zarazod
