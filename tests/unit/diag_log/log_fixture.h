// A private log whose "host executable" lives in a fresh folder, on the
// virtual clock in UTC, with helpers to read what it wrote.
#ifndef ZARAZOD_TESTS_UNIT_DIAG_LOG_LOG_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_DIAG_LOG_LOG_FIXTURE_H_

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include <winapi/clock.h>
#include <winapi/testing.h>
#include <zarazod/qvlog.h>

#include "test_support.h"

namespace zztest {

// 2024-01-05 09:30:12 UTC, a Friday.
constexpr int64_t kStartUnixSeconds = 1704447012;
constexpr const wchar_t kStartStamp[] = L"[2024-01-05 09:30:12] ";
constexpr const wchar_t kRule[] =
    L"________________________________________________________________________________";

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(kStartUnixSeconds));
    winapi::SetProcessImagePathForTesting(dir_.WinPath("host"));
  }
  void TearDown() override {
    winapi::ClearProcessImagePathForTesting();
    winapi::clock::UseRealTime();
  }

  // QV_LOG.INI beside the host, as 8-bit text; `name` tests the lookup's
  // case-insensitivity.
  void WriteIni(const std::string& content, const std::string& name = "QV_LOG.INI") {
    WriteFileBytes(dir_.File(name), content);
  }

  // A log as the module entry makes it: every level bit, then opened.
  std::unique_ptr<qvlib::CQVLog> OpenLog() {
    auto log = std::make_unique<qvlib::CQVLog>();
    log->SetLevel(0x3F);
    EXPECT_TRUE(log->Open(true, false));
    return log;
  }

  // Log files in the folder, sorted by name.
  std::vector<std::string> LogFiles(const std::string& folder = "") const {
    std::vector<std::string> out;
    for (const std::string& name : ListDir(dir_.File(folder))) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) out.push_back(name);
    }
    return out;
  }

  // The text of a log file after its byte-order mark (which must be there).
  std::wstring Text(const std::string& name) const { return TextAt(dir_.File(name)); }

  // The text of the file a log has open, after its byte-order mark.
  std::wstring LogText(const qvlib::CQVLog& log) const {
    return TextAt(PosixPath(log.m_fileName.str()));
  }

  static std::string PosixPath(const std::wstring& windows_path) {
    std::string path = Utf8(windows_path.size() > 1 && windows_path[1] == L':'
                                ? windows_path.substr(2)
                                : windows_path);
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  }

  static std::wstring TextAt(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    return DecodeUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : std::string());
  }

  // The lines after the eight header lines of the only log file.
  std::vector<std::wstring> BodyLines() const {
    std::vector<std::string> files = LogFiles();
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    std::vector<std::wstring> lines = SplitLines(Text(files[0]));
    if (lines.size() < 8) return {};
    return std::vector<std::wstring>(lines.begin() + 8, lines.end());
  }

  TempDir dir_;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_DIAG_LOG_LOG_FIXTURE_H_
