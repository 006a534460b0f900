// The process log on Windows file calls and the system's own clock: its
// file beside the host executable or at the path it is given, its header
// and lines, the next free name for the next run, QV_LOG.INI beside the
// host, and rotation by size. The test is the host: it lives in a folder
// of its own, so that the INI it puts beside itself reaches no other test.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <zarazod/qvlog.h>

#include "test_support.h"

namespace {

constexpr const wchar_t kRule[] =
    L"________________________________________________________________________________";
constexpr const wchar_t kContinued[] = L"Continued from previous log ...";
constexpr const wchar_t kRotatingFooter[] = L"\r\nrotating log...\r\n";

bool StartsWith(const std::wstring& text, const std::wstring& start) {
  return text.compare(0, start.size(), start) == 0;
}
bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::wstring HostPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

std::string HostFolder() {
  std::string path = zztest::Utf8(HostPath());
  return path.substr(0, path.find_last_of('\\'));
}

// The text of a log file after its byte-order mark, which must be there.
std::wstring LogText(const std::wstring& windows_path) {
  const std::string bytes = zztest::ReadFileBytes(zztest::Utf8(windows_path));
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << zztest::Utf8(windows_path);
  return zztest::DecodeUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : std::string());
}

// "[yyyy-mm-dd hh:mm:ss] " and then `body`.
void ExpectStampedLine(const std::wstring& line, const std::wstring& body) {
  ASSERT_EQ(line.size(), 22 + body.size()) << zztest::Utf8(line);
  EXPECT_EQ(line[0], L'[');
  EXPECT_EQ(line.substr(20, 2), L"] ");
  EXPECT_EQ(line.substr(22), body);
}

class LogOnWindows : public testing::Test {
 protected:
  void TearDown() override { DeleteFileW(zztest::Widen(Ini()).c_str()); }

  std::string Ini() const { return HostFolder() + "\\QV_LOG.INI"; }

  std::unique_ptr<qvlib::CQVLog> OpenLog(const std::wstring& base = L"") {
    auto log = std::make_unique<qvlib::CQVLog>();
    if (!base.empty()) log->SetPath(base.c_str());
    log->SetLevel(0x3F);
    EXPECT_TRUE(log->Open(true, false)) << log->m_error.m_code;
    return log;
  }

  std::vector<std::string> LogFiles() const {
    std::vector<std::string> out;
    for (const std::string& name : zztest::ListDir(dir_.path())) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) out.push_back(name);
    }
    return out;
  }

  zztest::TempDir dir_;
};

TEST_F(LogOnWindows, FileBesideTheHostIsNamedAfterIt) {
  auto log = OpenLog();
  const std::wstring name = log->GetFileName().str();
  EXPECT_TRUE(StartsWith(name, HostPath() + L".2")) << zztest::Utf8(name);
  EXPECT_TRUE(EndsWith(name, L"_1.log")) << zztest::Utf8(name);
  EXPECT_EQ(log->LogInfo(L"beside"), 1);
  log->Close(false);
  EXPECT_NE(LogText(name).find(L"] Info:    beside\r\n"), std::wstring::npos);
  EXPECT_TRUE(DeleteFileW(name.c_str()));
}

TEST_F(LogOnWindows, HeaderLinesAndFooterAndTheNextFreeName) {
  const std::wstring base = dir_.WinPath("host");
  auto first = OpenLog(base);
  ASSERT_EQ(first->LogInfo(L"first %d of %s", 7, L"many"), 1);
  ASSERT_EQ(first->LogWarning(L"bad %u", 3u), 1);
  // Closing forgets the name.
  const std::wstring first_name = first->GetFileName().str();
  first->Close(false);
  const std::vector<std::wstring> lines = zztest::SplitLines(LogText(first_name));
  ASSERT_GE(lines.size(), 12u) << zztest::Utf8(LogText(first_name));
  EXPECT_EQ(lines[0], kRule);
  EXPECT_TRUE(StartsWith(lines[1], L"Log started ")) << zztest::Utf8(lines[1]);
  EXPECT_EQ(lines[2], L"\tUsing qv_log.ini: 0 ");
  EXPECT_EQ(lines[3], L"\tLog level: 63 ");
  EXPECT_EQ(lines[7], kRule);
  ExpectStampedLine(lines[8], L"Info:    first 7 of many");
  ExpectStampedLine(lines[9], L"Warning: bad 3");
  EXPECT_EQ(lines[lines.size() - 3], kRule);
  EXPECT_TRUE(StartsWith(lines[lines.size() - 2], L"Log ended "))
      << zztest::Utf8(lines[lines.size() - 2]);
  EXPECT_EQ(lines.back(), kRule);

  // A second run, very likely within the same second, takes the next name
  // and leaves the first file as it was.
  auto second = OpenLog(base);
  ASSERT_EQ(second->LogInfo(L"second"), 1);
  EXPECT_NE(second->GetFileName().str(), first_name);
  second->Close(false);
  EXPECT_EQ(LogFiles().size(), 2u);
  EXPECT_EQ(zztest::SplitLines(LogText(first_name)), lines);
}

TEST_F(LogOnWindows, IniBesideTheHostRotatesBySize) {
  zztest::WriteFileBytes(Ini(), "[log]\r\npath=" + zztest::Utf8(dir_.WinPath("host")) +
                                    "\r\nloglevel=63\r\nrotateBySize=1\r\nMaxFileSize=1\r\n");
  auto log = OpenLog();
  EXPECT_EQ(log->m_useIni, 1);
  const std::wstring payload(100, L'x');
  int written = 0;
  while (LogFiles().size() == 1 && written < 10000) {
    ASSERT_EQ(log->LogInfo(L"%05d %s", written, payload.c_str()), 1);
    ++written;
  }
  log->Close(false);
  const std::vector<std::string> files = LogFiles();
  ASSERT_EQ(files.size(), 2u);
  const std::wstring first = LogText(dir_.WinPath(files[0]));
  const std::wstring second = LogText(dir_.WinPath(files[1]));
  ASSERT_TRUE(EndsWith(first, kRotatingFooter));
  // The file reached 1 MiB before it was left, and not long before.
  const size_t first_bytes = 2 + 2 * (first.size() - wcslen(kRotatingFooter));
  EXPECT_GE(first_bytes, 1048576u);
  EXPECT_LT(first_bytes, 1048576u + 1024);
  ASSERT_TRUE(StartsWith(second, std::wstring(kContinued) + L"\r\n"));
  // Every line is in one file or the other, exactly once, in order.
  std::vector<std::wstring> lines = zztest::SplitLines(
      first.substr(0, first.size() - wcslen(kRotatingFooter)) +
      second.substr(wcslen(kContinued) + 2));
  ASSERT_GE(lines.size(), 8u + written);
  for (int i = 0; i < written; ++i) {
    std::wstring number = std::to_wstring(i);
    number.insert(0, 5 - number.size(), L'0');
    ExpectStampedLine(lines[8 + i], L"Info:    " + number + L" " + payload);
  }
}

}  // namespace
