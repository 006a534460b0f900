// A writer whose back-end operations answer from a script, a callback that
// records every event, and a capture of the process log.
#ifndef ZARAZOD_TESTS_UNIT_CORE_WRITER_SCRIPTED_WRITER_H_
#define ZARAZOD_TESTS_UNIT_CORE_WRITER_SCRIPTED_WRITER_H_

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <zarazod/qvwriter.h>

#include "recording_callback.h"
#include "test_support.h"

namespace zztest {

// Every virtual operation of the writer answers the next result scripted
// for it (S_OK once the script runs out) and records its name, the
// operation state it ran in, and its arguments. A hook, when set, runs
// instead of the script and answers for the call.
class ScriptedWriter : public qvlib::CQVWriter {
 public:
  struct Call {
    std::string name;
    LONG operation_state;  // m_nId while the call ran
    LONG tray_state;
    PathList sources;
    PathList destinations;
    std::wstring text;  // path, bootImage or isoPath
    std::wstring volume;
    bool close_disc = false;
    LONG_PTR argument = 0;
  };

  ScriptedWriter() = default;
  ~ScriptedWriter() override = default;

  void Script(const std::string& name, std::vector<HRESULT> results) {
    script_[name].assign(results.begin(), results.end());
  }
  void Hook(const std::string& name, std::function<HRESULT()> hook) {
    hooks_[name] = std::move(hook);
  }
  // Names of the calls so far, in order.
  std::vector<std::string> Names() const;

  HRESULT SupportsBurnOnTheFly() override {
    return Answer(Record("SupportsBurnOnTheFly"));
  }
  HRESULT DoIsMediaIn() override { return Answer(Record("DoIsMediaIn")); }
  HRESULT DoBurn(const PathList& sources, const PathList& destinations,
                 const wchar_t* bootImage, const wchar_t* volumeName) override;
  HRESULT WaitMedia(qvlib::QVMediaInfo* info) override;
  HRESULT DoBuildISOImage(const PathList& sources, const PathList& destinations,
                          const wchar_t* bootImage, const wchar_t* volumeName,
                          const wchar_t* isoPath) override;
  HRESULT DoVerify(const PathList& sources,
                   const PathList& destinations) override;
  HRESULT DoVerifyList(LONG_PTR argument) override;
  HRESULT DoFormat(LONG_PTR argument) override;
  HRESULT DoGetMediaInfo(qvlib::QVMediaInfo* info) override;
  HRESULT EjectTray() override { return Answer(Record("EjectTray")); }
  HRESULT CloseTray() override { return Answer(Record("CloseTray")); }
  HRESULT Lock() override { return Answer(Record("Lock")); }
  HRESULT UnLock() override { return Answer(Record("UnLock")); }
  HRESULT DoUserCancel() override { return Answer(Record("DoUserCancel")); }
  HRESULT DoBurnISOImage(const wchar_t* path, bool closeDisc) override;
  HRESULT DoBurnOnTheFly(const PathList& sources, const PathList& destinations,
                         const wchar_t* bootImage,
                         const wchar_t* volumeName) override;

  // What DoGetMediaInfo writes when it succeeds.
  qvlib::QVMediaInfo media_info = {0x12, 3};
  std::vector<Call> calls;

 private:
  Call& Record(const std::string& name);
  HRESULT Answer(const Call& call);

  std::map<std::string, std::deque<HRESULT>> script_;
  std::map<std::string, std::function<HRESULT()>> hooks_;
};

// Points the process log at a file of its own in `dir` for the object's
// lifetime, with every level on.
class LogCapture {
 public:
  explicit LogCapture(const TempDir& dir);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines written so far, without their time stamps.
  std::vector<std::wstring> Lines() const;
  // Whether a line ends with `text` (the log puts its own prefix first).
  bool HasLineEndingWith(const std::wstring& text) const;
  bool HasLineContaining(const std::wstring& text) const;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_CORE_WRITER_SCRIPTED_WRITER_H_
