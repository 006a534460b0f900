// Lines of every length and depth: each built in one buffer per thread,
// stamped in front, written whole, and the buffer reused for the next.
#include <string>
#include <vector>

#include "log_fixture.h"

namespace zztest {
namespace {

std::wstring Stamped(const std::wstring& body) { return kStartStamp + body; }

// Text whose characters beyond U+FFFF fall at varying places, so that
// the UTF-16 writing sees them in every position of its blocks.
std::wstring MixedText(size_t length) {
  std::wstring text;
  for (size_t i = 0; i < length; ++i) {
    text.push_back(i % 7 == 3 ? static_cast<wchar_t>(0x1F600 + i % 50)
                              : static_cast<wchar_t>(L'a' + i % 26));
  }
  return text;
}

TEST_F(LogTest, LongDeepAndShortLinesFollowEachOther) {
  for (int flush : {0, 1}) {
    SCOPED_TRACE(flush ? "forced flush" : "default mode");
    WriteIni(flush ? "[log]\nloglevel=63\nflush=1\n" : "[log]\nloglevel=63\n");
    auto log = OpenLog();
    const std::wstring long_text = MixedText(5000);
    EXPECT_EQ(log->LogInfo(L"%s|%d", long_text.c_str(), 42), 1);
    EXPECT_EQ(log->LogInfo(L"short"), 1);
    for (int i = 0; i < 60; ++i) log->LogEnter(L"F(%d)", i);
    EXPECT_EQ(log->LogWarning(L"deep %s", L"\U0001F600"), 1);
    for (int i = 0; i < 60; ++i) log->LogExit();
    EXPECT_EQ(log->LogVariable(L"n", 7, 0, 0), 1);

    std::vector<std::wstring> lines = SplitLines(LogText(*log));
    ASSERT_EQ(lines.size(), 8u + 3 + 60 + 60 + 1);
    EXPECT_EQ(lines[8], Stamped(L"Info:    " + long_text + L"|42"));
    EXPECT_EQ(lines[9], Stamped(L"Info:    short"));
    EXPECT_EQ(lines[10 + 59], Stamped(std::wstring(2 * 59, L' ') + L"Entering  F : 59"));
    EXPECT_EQ(lines[10 + 60], Stamped(std::wstring(2 * 60, L' ') + L"Warning: deep \U0001F600"));
    EXPECT_EQ(lines[10 + 61], Stamped(std::wstring(2 * 59, L' ') + L"Exiting   F "));
    EXPECT_EQ(lines.back(), Stamped(L"Variable n=7"));
    log.reset();
    for (const std::string& file : LogFiles()) remove(dir_.File(file).c_str());
  }
}

}  // namespace
}  // namespace zztest
