/*
 * Implements a writer whose back-end operations do no real work, and a reader for the process log.
 * Each operation first records its name, the current states and its arguments, then takes its
 * answer from a hook, from the next scripted result, or from the S_OK default, in that order.
 * Tests script the answers, drive the public operations, and then inspect the recorded calls. The
 * log capture redirects the shared log instance into a test directory, and its queries read the
 * file back from disk.
 */
#include "scripted_writer.h"

#include <gtest/gtest.h>

#include <zarazod/qvlog.h>

namespace zztest {

namespace {

// A null pointer becomes a visible marker, which keeps it distinct from an empty string in the
// recorded call and avoids building a string from null.
std::wstring Text(const wchar_t* text) {
  return text != nullptr ? text : L"(null)";
}

}  // namespace

std::vector<std::string> ScriptedWriter::Names() const {
  std::vector<std::string> names;
  for (const Call& call : calls) names.push_back(call.name);
  return names;
}

// Both state ids are taken on entry, before a hook or the caller can change the state. The
// returned reference points into the vector and holds only until the next call is recorded, so
// callers fill in the arguments before asking for the answer.
ScriptedWriter::Call& ScriptedWriter::Record(const std::string& name) {
  Call call;
  call.name = name;
  call.operation_state = m_pOperationState->m_nId;
  call.tray_state = m_pTrayState->m_nId;
  calls.push_back(call);
  return calls.back();
}

HRESULT ScriptedWriter::Answer(const Call& call) {
  // Copied: a hook may record further calls, which moves `call`.
  const std::string name = call.name;
  // A hook wins over the script and leaves the queued results unused.
  auto hook = hooks_.find(name);
  if (hook != hooks_.end()) return hook->second();
  // Looking up a name that was never scripted creates an empty queue, which leads to S_OK. With a
  // single E_FAIL scripted, the first call fails and the second succeeds.
  std::deque<HRESULT>& results = script_[name];
  if (results.empty()) return S_OK;
  HRESULT hr = results.front();
  results.pop_front();
  return hr;
}

HRESULT ScriptedWriter::DoBurn(const PathList& sources,
                               const PathList& destinations,
                               const wchar_t* bootImage,
                               const wchar_t* volumeName) {
  Call& call = Record("DoBurn");
  call.sources = sources;
  call.destinations = destinations;
  call.text = Text(bootImage);
  call.volume = Text(volumeName);
  return Answer(call);
}

HRESULT ScriptedWriter::WaitMedia(qvlib::QVMediaInfo* info) {
  HRESULT hr = Answer(Record("WaitMedia"));
  // On failure the caller's structure is left as it was, unlike in DoGetMediaInfo.
  if (hr >= 0 && info != nullptr) *info = media_info;
  return hr;
}

HRESULT ScriptedWriter::DoBuildISOImage(const PathList& sources,
                                        const PathList& destinations,
                                        const wchar_t* bootImage,
                                        const wchar_t* volumeName,
                                        const wchar_t* isoPath) {
  Call& call = Record("DoBuildISOImage");
  call.sources = sources;
  call.destinations = destinations;
  // Both paths share one field: an empty boot image with C:\x.iso is recorded as |C:\x.iso.
  call.text = Text(bootImage) + L"|" + Text(isoPath);
  call.volume = Text(volumeName);
  return Answer(call);
}

HRESULT ScriptedWriter::DoVerify(const PathList& sources,
                                 const PathList& destinations) {
  Call& call = Record("DoVerify");
  call.sources = sources;
  call.destinations = destinations;
  return Answer(call);
}

HRESULT ScriptedWriter::DoVerifyList(LONG_PTR argument) {
  Call& call = Record("DoVerifyList");
  call.argument = argument;
  return Answer(call);
}

HRESULT ScriptedWriter::DoFormat(LONG_PTR argument) {
  Call& call = Record("DoFormat");
  call.argument = argument;
  return Answer(call);
}

HRESULT ScriptedWriter::DoGetMediaInfo(qvlib::QVMediaInfo* info) {
  HRESULT hr = Answer(Record("DoGetMediaInfo"));
  // A failing back end may leave garbage behind; the state must clear it.
  if (info != nullptr)
    *info = hr >= 0 ? media_info : qvlib::QVMediaInfo{0xBAD, 0xBAD};
  return hr;
}

HRESULT ScriptedWriter::DoBurnISOImage(const wchar_t* path, bool closeDisc) {
  Call& call = Record("DoBurnISOImage");
  call.text = Text(path);
  call.close_disc = closeDisc;
  return Answer(call);
}

HRESULT ScriptedWriter::DoBurnOnTheFly(const PathList& sources,
                                       const PathList& destinations,
                                       const wchar_t* bootImage,
                                       const wchar_t* volumeName) {
  Call& call = Record("DoBurnOnTheFly");
  call.sources = sources;
  call.destinations = destinations;
  call.text = Text(bootImage);
  call.volume = Text(volumeName);
  return Answer(call);
}

// The log is a single shared instance, so captures must not overlap: a second one would redirect
// the first. The old file name is emptied before the new path is set and the log is opened.
LogCapture::LogCapture(const TempDir& dir) {
  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  log->m_fileName.Empty();
  log->SetPath(dir.WinPath("writer").c_str());
  log->SetLevel(0x3F);
  EXPECT_TRUE(log->Open(false, false));
}

LogCapture::~LogCapture() {
  qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
  // The log is closed before its name and path are reset, so the next capture starts from a blank
  // configuration.
  log->Close(false);
  log->m_fileName.Empty();
  log->SetPath(L"");
}

// The file is read again on each call, so lines logged between two calls show up in the second.
std::vector<std::wstring> LogCapture::Lines() const {
  std::wstring name = qvlib::CQVLog::GetInstance()->GetFileName().str();
  // Dropping the drive prefix and turning the slashes maps C:\tmp\x to /tmp/x.
  std::string path = Utf8(name.substr(2));  // C: is the POSIX root
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string bytes = ReadFileBytes(path);
  // The first two bytes, where a UTF-16 file keeps its byte order mark, are skipped. A shorter
  // file gives an empty text, because substr(2) would throw on it.
  std::vector<std::wstring> lines = SplitLines(
      DecodeUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : std::string()));
  for (std::wstring& line : lines) {
    // "[YYYY-MM-DD hh:mm:ss] " comes first on stamped lines.
    if (!line.empty() && line[0] == L'[') {
      size_t end = line.find(L"] ");
      if (end != std::wstring::npos) line.erase(0, end + 2);
    }
  }
  return lines;
}

bool LogCapture::HasLineEndingWith(const std::wstring& text) const {
  for (const std::wstring& line : Lines()) {
    // The length test comes first because the unsigned subtraction below would wrap around for a
    // line shorter than the text.
    if (line.size() >= text.size() &&
        line.compare(line.size() - text.size(), text.size(), text) == 0) {
      return true;
    }
  }
  return false;
}

bool LogCapture::HasLineContaining(const std::wstring& text) const {
  for (const std::wstring& line : Lines()) {
    if (line.find(text) != std::wstring::npos) return true;
  }
  return false;
}

}  // namespace zztest
