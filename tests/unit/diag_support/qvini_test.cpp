/*
 * Checks how CQVIni reads an INI file and answers lookups. One text that touches each line rule is
 * written in four encodings, loaded by a parameterized fixture, and must give the same sections,
 * keys and values each time. A second fixture loads small files made for single cases, such as
 * missing or empty files, NUL characters and files in use. Load comes before the lookups, which go
 * by section and key and report found or not found apart from the value.
 */
#include "diag/qvini.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qvlib {
namespace {

// One file that exercises every line rule; each encoding must read it the
// same way.
const wchar_t kContent[] =
    L"orphan=dropped\n"
    L"  [Log]  \n"
    L"LogLevel=63\n"
    L" key = spaced \n"
    L"Dup=first\n"
    L"DUP=second\n"
    L"; a comment\n"
    L"#hash\n"
    L"noequals\n"
    L"\tPath=C:\\Logs\\\x00E9t\x00E9\n"
    L"Empty=\n"
    L"[other]\n"
    L"Number=12abc\n"
    L"Letters=abc\n"
    L"Neg=  -7\n"
    L"Huge=99999999999\n"
    L"Flag=1\n"
    L"Zero=0\n"
    L"Two=2\n"
    L"\n"
    L"[LOG]\n"
    L"dup=third\n"
    L"Extra=a=b\n"
    L"[]\n"
    L"EmptyName=yes";

// Covers two independent choices, character width and line ending, so a rule that depends on
// either one shows up as a failure of some variants only.
enum class Encoding { kUtf16Lf, kUtf16CrLf, kAnsiLf, kAnsiCrLf };

// Puts a carriage return before each line feed. The text's last line has no line feed and so gets
// none, which also tests an entry that ends with the file.
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  for (wchar_t ch : text) {
    if (ch == L'\n') out += L'\r';
    out += ch;
  }
  return out;
}

// The UTF-16 form starts with the byte order mark FF FE. The 8-bit form has no mark and stores
// each character as one byte of the same value, so the accented letter 00E9 becomes the byte E9.
std::string Encode(const std::wstring& text, Encoding encoding) {
  const bool crlf =
      encoding == Encoding::kUtf16CrLf || encoding == Encoding::kAnsiCrLf;
  const std::wstring lines = crlf ? WithCrLf(text) : text;
  if (encoding == Encoding::kUtf16Lf || encoding == Encoding::kUtf16CrLf) {
    return std::string("\xFF\xFE", 2) + zztest::EncodeUtf16Le(lines);
  }
  std::string bytes;
  for (wchar_t ch : lines) bytes += static_cast<char>(ch);  // all below 256
  return bytes;
}

class CQVIniContent : public ::testing::TestWithParam<Encoding> {
 protected:
  void SetUp() override {
    zztest::WriteFileBytes(dir_.File("QV_LOG.INI"),
                           Encode(kContent, GetParam()));
    // Starts as the opposite of the expected answer, so the check below passes only if Load really
    // stores the result.
    bool unicode = !IsUtf16();
    ASSERT_TRUE(ini_.Load(dir_.WinPath("QV_LOG.INI").c_str(), &unicode));
    EXPECT_EQ(IsUtf16(), unicode);
  }
  bool IsUtf16() const {
    return GetParam() == Encoding::kUtf16Lf ||
           GetParam() == Encoding::kUtf16CrLf;
  }
  std::wstring String(const wchar_t* section, const wchar_t* key) {
    std::wstring value = L"<none>";
    ini_.GetString(section, key, value);
    return value;
  }

  zztest::TempDir dir_;
  CQVIni ini_;
};

TEST_P(CQVIniContent, StringLookups) {
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;  // null: not found
  };
  const Case cases[] = {
      {L"Log", L"LogLevel", L"63"},
      {L"log", L"loglevel", L"63"},  // sections and keys ignore case
      {L"LOG", L"LOGLEVEL", L"63"},
      {L"Log", L"key ", L" spaced"},  // blanks around "=" belong to each side
      {L"Log", L"key", nullptr},
      {L"Log", L"Dup", L"first"},  // first definition wins, also across
      {L"Log", L"Extra", L"a=b"},  // a repeated header continues the section
      {L"Log", L"Path", L"C:\\Logs\\\x00E9t\x00E9"},  // indented entry
      {L"Log", L"Empty", L""},
      {L"Log", L";", nullptr},  // comments are never found
      {L"Log", L"noequals", nullptr},
      {L"Log", L"orphan", nullptr},  // before the first header: dropped
      {L"other", L"orphan", nullptr},
      {L"", L"orphan", nullptr},
      {L"", L"EmptyName", L"yes"},
      {L"other", L"Number", L"12abc"},
      {L"missing", L"LogLevel", nullptr},
      {nullptr, L"LogLevel", nullptr},
      {L"Log", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::wstring value = L"<none>";
    const int found = ini_.GetString(c.section, c.key, value);
    const std::string where = zztest::Utf8(c.section ? c.section : L"(null)") +
                              "/" + zztest::Utf8(c.key ? c.key : L"(null)");
    if (c.value == nullptr) {
      EXPECT_EQ(0, found) << where;
      EXPECT_EQ(L"<none>", value) << where;
    } else {
      EXPECT_EQ(1, found) << where;
      EXPECT_EQ(c.value, value) << where;
    }
  }
}

TEST_P(CQVIniContent, SectionsAndComments) {
  EXPECT_TRUE(ini_.HasSection(L"log"));
  EXPECT_TRUE(ini_.HasSection(L"OTHER"));
  EXPECT_TRUE(ini_.HasSection(L""));
  EXPECT_FALSE(ini_.HasSection(L"missing"));
  EXPECT_FALSE(ini_.HasSection(nullptr));
  // The three are Log, other and the one with the empty name. "[LOG]" joins Log, and the orphan
  // line before the first header creates no section.
  EXPECT_EQ(3u, ini_.m_sections.size());

  const QVIniSection& log = ini_.m_sections.at(L"LOG");
  // The lookup ignores case, but the name keeps the spelling of the header that came first.
  EXPECT_EQ(L"Log", log.m_name);
  std::wstring names;
  for (const QVIniValue& value : log.m_values) names += value.m_name + L"|";
  // Values stay in file order. Both comment lines are kept under the name ";", whichever mark they
  // began with, and their text becomes the value. The later spellings of Dup and the line without
  // "=" leave no entry, and Extra from the repeated header is added at the end.
  EXPECT_EQ(L"LogLevel|key |Dup|;|;|Path|Empty|Extra|", names);
  EXPECT_EQ(L" a comment", log.m_values[3].m_value);
  EXPECT_EQ(L"hash", log.m_values[4].m_value);
}

// The return value says whether the key exists, not whether its text is a number. "12abc" gives 12
// from its leading digits, while "abc" and 99999999999, which is too large for a 32-bit LONG,
// return 1 and leave the value as it was.
TEST_P(CQVIniContent, NumbersAndFlags) {
  struct Case {
    const wchar_t* key;
    int found;
    LONG value;  // 555: left unchanged
  };
  const Case cases[] = {
      {L"Number", 1, 12}, {L"Letters", 1, 555}, {L"Neg", 1, -7},
      {L"Huge", 1, 555},  {L"Flag", 1, 1},      {L"missing", 0, 555},
  };
  for (const Case& c : cases) {
    LONG value = 555;
    EXPECT_EQ(c.found, ini_.GetLong(L"other", c.key, value))
        << zztest::Utf8(c.key);
    EXPECT_EQ(c.value, value) << zztest::Utf8(c.key);
  }

  // The default stands in only for a missing key, not for unreadable text.
  LONG value = 555;
  EXPECT_EQ(0, ini_.GetLong(L"other", L"missing", value, 9));
  EXPECT_EQ(9, value);
  value = 555;
  EXPECT_EQ(1, ini_.GetLong(L"other", L"Letters", value, 9));
  EXPECT_EQ(555, value);
  // With a null section even the default is not stored: the value stays 555, whereas a missing key
  // above turned it into 9.
  EXPECT_EQ(0, ini_.GetLong(nullptr, L"Number", value, 9));
  EXPECT_EQ(555, value);

  bool flag = false;
  EXPECT_EQ(1, ini_.GetBool(L"other", L"Flag", flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(1, ini_.GetBool(L"other", L"Zero", flag));
  EXPECT_FALSE(flag);
  // Set again because Zero has just cleared it. Neither the number 2 nor text without digits may
  // turn a true flag into false.
  flag = true;
  EXPECT_EQ(1, ini_.GetBool(L"other", L"Two", flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(1, ini_.GetBool(L"other", L"Letters", flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(0, ini_.GetBool(L"other", L"missing", flag));
  EXPECT_EQ(0, ini_.GetBool(L"other", nullptr, flag));
}

// A default is stored on a miss although the call still returns 0. A null default means none, so
// the old text stays. The CQVString overload follows the same rules.
TEST_P(CQVIniContent, StringDefaults) {
  std::wstring value = L"keep";
  EXPECT_EQ(0, ini_.GetString(L"Log", L"missing", value, L"default"));
  EXPECT_EQ(L"default", value);
  value = L"keep";
  EXPECT_EQ(0, ini_.GetString(L"Log", L"missing", value, nullptr));
  EXPECT_EQ(L"keep", value);
  EXPECT_EQ(1, ini_.GetString(L"Log", L"LogLevel", value, L"default"));
  EXPECT_EQ(L"63", value);
  CQVString text(L"keep");
  EXPECT_EQ(0, ini_.GetString(L"Log", L"missing", text, L"default"));
  EXPECT_EQ(L"default", std::wstring(text.GetString()));
  EXPECT_EQ(1, ini_.GetString(L"Log", L"key ", text));
  EXPECT_EQ(L" spaced", std::wstring(text.GetString()));
}

// Runs each TEST_P above once for each encoding.
INSTANTIATE_TEST_SUITE_P(Encodings, CQVIniContent,
                         ::testing::Values(Encoding::kUtf16Lf,
                                           Encoding::kUtf16CrLf,
                                           Encoding::kAnsiLf,
                                           Encoding::kAnsiCrLf));

class CQVIniFile : public ::testing::Test {
 protected:
  // Uses the same file name each time, so a second call in a test puts new content behind the same
  // path.
  std::wstring Write(const std::string& bytes) {
    zztest::WriteFileBytes(dir_.File("a.ini"), bytes);
    return dir_.WinPath("a.ini");
  }
  zztest::TempDir dir_;
  CQVIni ini_;
};

// The flag is written on failure too: it goes in true and must come back false.
TEST_F(CQVIniFile, MissingFileFails) {
  bool unicode = true;
  EXPECT_FALSE(ini_.Load(dir_.WinPath("none.ini").c_str(), &unicode));
  EXPECT_FALSE(unicode);
  EXPECT_FALSE(ini_.Load(nullptr));
}

TEST_F(CQVIniFile, LoadReplacesEverything) {
  ASSERT_TRUE(ini_.Load(Write("[a]\nx=1\n").c_str()));
  ASSERT_TRUE(ini_.HasSection(L"a"));
  ASSERT_TRUE(ini_.Load(Write("[b]\n").c_str()));
  EXPECT_FALSE(ini_.HasSection(L"a"));
  EXPECT_TRUE(ini_.HasSection(L"b"));
  // A failed load also clears what was there, so no sections of the earlier file can be mistaken
  // for those of the missing one.
  EXPECT_FALSE(ini_.Load(dir_.WinPath("none.ini").c_str()));
  EXPECT_TRUE(ini_.m_sections.empty());
}

TEST_F(CQVIniFile, EmptyFilesAreReadButHoldNothing) {
  // No bytes, a byte order mark with nothing after it, and half a mark. All three count as
  // successful loads, unlike a missing file.
  for (const std::string& bytes :
       {std::string(), std::string("\xFF\xFE", 2), std::string("\xFF", 1)}) {
    bool unicode = false;
    EXPECT_TRUE(ini_.Load(Write(bytes).c_str(), &unicode)) << bytes.size();
    EXPECT_TRUE(ini_.m_sections.empty()) << bytes.size();
  }
}

TEST_F(CQVIniFile, Utf16EndsAtTheFirstNulAndJoinsPairs) {
  // The NUL is added separately because a literal passed as a pointer would end there. The
  // character 1F600 takes two UTF-16 units in the file and must come back as one character.
  const std::wstring text =
      std::wstring(L"[s]\nsmile=\x1F600!\n") + L'\0' + L"[t]\nx=1\n";
  ASSERT_TRUE(ini_.Load(
      Write(std::string("\xFF\xFE", 2) + zztest::EncodeUtf16Le(text)).c_str()));
  std::wstring value;
  ASSERT_EQ(1, ini_.GetString(L"s", L"smile", value));
  EXPECT_EQ(std::wstring(L"\x1F600!"), value);
  EXPECT_FALSE(ini_.HasSection(L"t"));
}

TEST_F(CQVIniFile, EightBitTextStopsAtNul) {
  // The size less one drops the literal's own terminator but keeps the NUL inside it, so section t
  // really is in the file.
  static const char kBytes[] = "[s]\nx=\xFF\n\0[t]\n";
  ASSERT_TRUE(ini_.Load(Write(std::string(kBytes, sizeof kBytes - 1)).c_str()));
  std::wstring value;
  ASSERT_EQ(1, ini_.GetString(L"s", L"x", value));
  EXPECT_EQ(L"\x00FF", value);  // each byte is the character of its value
  EXPECT_FALSE(ini_.HasSection(L"t"));
}

TEST_F(CQVIniFile, OpensAFileOthersHaveOpenForWriting) {
  const std::wstring path = Write("[s]\nx=1\n");
  // The writer stays open during Load. Its own sharing allows readers, but Load must in turn
  // accept a handle that has write access, or its open would be refused.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  EXPECT_TRUE(ini_.Load(path.c_str()));
  EXPECT_TRUE(ini_.HasSection(L"s"));
  CloseHandle(writer);
}

}  // namespace
}  // namespace qvlib
