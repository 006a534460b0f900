// A section with very many keys: read in a moment (each key was once
// compared with every key before it, minutes for a large file), with the
// first definition of each key still winning whatever its case.
#include "diag/qvini.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qvlib {
namespace {

TEST(CQVIniManyKeys, FirstDefinitionWinsAcrossAHundredThousandKeys) {
  zztest::TempDir dir;
  constexpr int kCount = 100000;
  std::string text = "[log]\n";
  for (int i = 0; i < kCount; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  // Repeats in another case, some under a repeated header of the section.
  text += "KEY7=again\n[LOG]\nkey99999=again\nkEy0 =spaced key, a new one\n";
  zztest::WriteFileBytes(dir.File("big.ini"), text);

  CQVIni ini;
  ASSERT_TRUE(ini.Load(dir.WinPath("big.ini").c_str()));
  ASSERT_EQ(1u, ini.m_sections.size());
  EXPECT_EQ(static_cast<size_t>(kCount + 1), ini.m_sections.begin()->second.m_values.size());
  std::wstring value;
  for (const auto& [key, expected] : {std::pair<const wchar_t*, const wchar_t*>{L"key7", L"7"},
                                      {L"KEY99999", L"99999"},
                                      {L"Key0", L"0"},
                                      {L"KEY0 ", L"spaced key, a new one"}}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(1, ini.GetString(L"Log", key, value));
    EXPECT_EQ(expected, value);
  }
  EXPECT_EQ(0, ini.GetString(L"log", L"Key100000", value));
}

}  // namespace
}  // namespace qvlib
