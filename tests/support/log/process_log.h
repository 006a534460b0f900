// The process-wide log, opened into a private folder so that a test can
// read the lines the code under test wrote.
#ifndef ZARAZOD_TESTS_SUPPORT_PROCESS_LOG_H_
#define ZARAZOD_TESTS_SUPPORT_PROCESS_LOG_H_

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {

// While it lives, CQVLog::GetInstance() writes every level to a fresh file
// in its own folder (closing whatever file it had open before); the
// destructor closes that file again. One capture at a time per process.
class ProcessLogCapture {
 public:
  ProcessLogCapture();
  ~ProcessLogCapture();
  ProcessLogCapture(const ProcessLogCapture&) = delete;
  ProcessLogCapture& operator=(const ProcessLogCapture&) = delete;

  // Every line written since the capture began, without the time stamp
  // ("[...] ") and without the leading indentation, file header included.
  std::vector<std::wstring> Lines() const;
  // The lines written since the previous call of TakeNew (or the start).
  std::vector<std::wstring> TakeNew();
  // How many lines (as Lines gives them) are exactly `line`.
  int Count(const std::wstring& line) const;
  // How many lines contain `text`.
  int CountContaining(const std::wstring& text) const;
  // The lines that contain `text`, in order.
  std::vector<std::wstring> LinesContaining(const std::wstring& text) const;
  // The folder the log file lives in.
  const std::string& Folder() const { return dir_.path(); }
  // Closes the log file, so that every line written reaches it: a forked
  // child that ends with _exit would lose what the log still holds.
  void Close();

 private:
  TempDir dir_;
  size_t taken_ = 0;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_SUPPORT_PROCESS_LOG_H_
