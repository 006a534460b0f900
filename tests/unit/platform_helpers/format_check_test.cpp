// Formats that would write through an argument are recognised in every
// spelling, and nothing else is taken for one.
#include "platform/qvformatcheck.h"

#include <gtest/gtest.h>

namespace qvlib {
namespace {

TEST(FormatWritesThroughArgument, FindsEveryFormOfPercentN) {
  struct Case {
    const wchar_t* format;
    bool writes;
  } cases[] = {
      {L"", false},
      {L"plain text", false},
      {L"%s=%d %I64u %08x %-5.2f %ls %hs %zu", false},
      {L"100%% done, n=%d", false},
      {L"%%n", false},      // a percent sign, then a letter
      {L"trailing %", false},
      {L"%n", true},
      {L"%d items%n", true},
      {L"%hn", true},
      {L"%lln", true},
      {L"%I64n", true},
      {L"%-08.3ln", true},
      {L"%%%n", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatWritesThroughArgument(c.format), c.writes) << c.format;
  }
}

}  // namespace
}  // namespace qvlib
