/*
 * Points the process-wide log singleton at a private folder and reads what was written there back
 * as plain text lines. The constructor opens the log; Lines re-reads the files of that folder on
 * each call, and TakeNew and the counting and searching methods work on what it returns. The one
 * state besides the folder is how many lines TakeNew has already passed.
 */
#include "process_log.h"

#include <zarazod/qvlog.h>

namespace zztest {
namespace {

// A line as the log writes it: "[stamp] " then the indentation, then the
// body. The header lines have the same shape.
std::wstring Body(const std::wstring& line) {
  // "[12:00] \tabc" gives "abc"; a line with "[" but no "] " keeps its bracket and loses only
  // leading blanks.
  size_t start = 0;
  if (!line.empty() && line[0] == L'[') {
    size_t close = line.find(L"] ");
    if (close != std::wstring::npos) start = close + 2;
  }
  while (start < line.size() && (line[start] == L' ' || line[start] == L'\t')) ++start;
  return line.substr(start);
}

}  // namespace

ProcessLogCapture::ProcessLogCapture() {
  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  if (log->m_isOpen) log->Close(false);
  log->SetPath(dir_.WinPath("capture").c_str());
  log->SetLevel(0x3F);
  log->Open(false, false);
}

ProcessLogCapture::~ProcessLogCapture() {
  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  if (log->m_isOpen) log->Close(false);
}

void ProcessLogCapture::Close() {
  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  if (log->m_isOpen) log->Close(false);
}

std::vector<std::wstring> ProcessLogCapture::Lines() const {
  std::vector<std::wstring> out;
  for (const std::string& name : ListDir(dir_.path())) {
    std::string bytes = ReadFileBytes(dir_.File(name));
    // The byte order mark has to go first, or it would stand before the "[" and Body would not see
    // the stamp.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') bytes.erase(0, 2);
    for (const std::wstring& line : SplitLines(DecodeUtf16Le(bytes))) {
      if (!line.empty()) out.push_back(Body(line));
    }
  }
  return out;
}

std::vector<std::wstring> ProcessLogCapture::TakeNew() {
  std::vector<std::wstring> all = Lines();
  // The clamp keeps the start inside the vector should the folder now hold fewer lines than were
  // taken.
  std::vector<std::wstring> fresh(all.begin() + std::min(taken_, all.size()), all.end());
  taken_ = all.size();
  return fresh;
}

int ProcessLogCapture::Count(const std::wstring& line) const {
  int n = 0;
  for (const std::wstring& l : Lines()) n += l == line;
  return n;
}

int ProcessLogCapture::CountContaining(const std::wstring& text) const {
  int n = 0;
  for (const std::wstring& l : Lines()) n += l.find(text) != std::wstring::npos;
  return n;
}

std::vector<std::wstring> ProcessLogCapture::LinesContaining(const std::wstring& text) const {
  std::vector<std::wstring> found;
  for (const std::wstring& l : Lines()) {
    if (l.find(text) != std::wstring::npos) found.push_back(l);
  }
  return found;
}

}  // namespace zztest
