/*
 * Writes and opens small files through CQVTextFile in a temporary directory, then checks the raw
 * bytes on disk, the m_bUnicode flag and the code left in m_error. The tests share one fixture and
 * one file name, t.txt, which is either created through the class or filled with bytes first and
 * then opened. Written bytes are compared after Close, and a file begun by Create is expected to
 * start with the two-byte mark. Calls return 1 for success and 0 for refusal.
 */
#include <zarazod/qvtextfile.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qvlib {
namespace {

// The UTF-16 little-endian byte order mark: U+FEFF stored low byte first.
const std::string kMark("\xFF\xFE", 2);

class CQVTextFileTest : public ::testing::Test {
 protected:
  // A fresh UTF-16 file, open for writing.
  void CreateFile(CQVTextFile& file) {
    ASSERT_EQ(1, file.SetPath(dir_.WinPath("t.txt").c_str()));
    ASSERT_EQ(1, file.Create(GENERIC_READ, FILE_SHARE_READ, nullptr,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  std::string Bytes() const {
    return zztest::ReadFileBytes(dir_.File("t.txt"));
  }

  zztest::TempDir dir_;
};

TEST_F(CQVTextFileTest, CreateTruncatesToTheMark) {
  zztest::WriteFileBytes(dir_.File("t.txt"), "old content that must go");
  CQVTextFile file;
  CreateFile(file);
  EXPECT_EQ(1, file.m_bUnicode);
  EXPECT_EQ(0u, file.m_error.m_code);
  file.Close();
  EXPECT_EQ(kMark, Bytes());
}

TEST_F(CQVTextFileTest, CreateAddsWriteAccess) {
  CQVTextFile file(dir_.WinPath("t.txt").c_str());
  // No access is requested at all, so the write below works only because Create adds it.
  ASSERT_EQ(1, file.Create(0, 0, nullptr, 0, nullptr));
  ASSERT_EQ(1, file.WriteString(L"ok"));
  file.Close();
  // The explicit length keeps the zero bytes; without it the literal would end after the "o".
  EXPECT_EQ(kMark + std::string("o\0k\0", 4), Bytes());
}

TEST_F(CQVTextFileTest, WriteStringGivesExactUtf16LeBytes) {
  CQVTextFile file;
  CreateFile(file);
  // BMP text, a character above U+FFFF (a surrogate pair) and CR LF.
  const std::wstring text = L"A\x00E9\x20AC\x1F600\r\n";
  ASSERT_EQ(1, file.WriteString(text.c_str()));
  ASSERT_EQ(1, file.WriteString(L""));
  file.Close();
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00, stored as 3D D8 00 DE. Seven code units make 14 bytes.
  EXPECT_EQ(
      kMark + std::string("A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE\r\0\n\0", 14),
      Bytes());
  EXPECT_EQ(text, zztest::DecodeUtf16Le(Bytes().substr(2)));
}

TEST_F(CQVTextFileTest, LongTextsLeaveTheStackBufferCorrectly) {
  CQVTextFile file;
  CreateFile(file);
  std::wstring text;
  for (int i = 0; i < 5000; ++i) {
    // Every seventh character from the first on, 715 in all, needs a surrogate pair, so 5000
    // characters become 5715 code units or 11430 bytes. U+10437 survives the cast only where
    // wchar_t has 32 bits.
    text += static_cast<wchar_t>(i % 7 == 0 ? 0x10437 : L'a' + i % 26);
  }
  ASSERT_EQ(1, file.WriteString(text.c_str()));
  file.Close();
  EXPECT_EQ(zztest::EncodeUtf16Le(text), Bytes().substr(2));
}

TEST_F(CQVTextFileTest, OpenWithoutMarkRefusesStrings) {
  zztest::WriteFileBytes(dir_.File("t.txt"), "plain");
  CQVTextFile file(dir_.WinPath("t.txt").c_str());
  ASSERT_EQ(1, file.Open(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(0, file.m_bUnicode);
  // The position went back to the start.
  char buffer[5];
  DWORD read = 0;
  ASSERT_EQ(1, file.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ("plain", std::string(buffer, read));
  EXPECT_EQ(0, file.WriteString(L"x"));
  EXPECT_EQ(11u, file.m_error.m_code);
  file.Close();
  EXPECT_EQ("plain", Bytes());
}

TEST_F(CQVTextFileTest, OpenWithMarkStaysAfterIt) {
  zztest::WriteFileBytes(dir_.File("t.txt"), kMark + std::string("h\0i\0", 4));
  CQVTextFile file(dir_.WinPath("t.txt").c_str());
  ASSERT_EQ(1, file.Open(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(1, file.m_bUnicode);
  char buffer[4];
  DWORD read = 0;
  // Exactly the four text bytes come back: Open has read past the mark and left the position
  // there.
  ASSERT_EQ(1, file.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string("h\0i\0", 4), std::string(buffer, read));
}

TEST_F(CQVTextFileTest, ShortFilesHaveNoMark) {
  // Empty, half a mark, and the two mark bytes in the wrong order.
  for (const std::string& content :
       {std::string(), std::string("\xFF", 1), std::string("\xFE\xFF", 2)}) {
    zztest::WriteFileBytes(dir_.File("t.txt"), content);
    CQVTextFile file(dir_.WinPath("t.txt").c_str());
    ASSERT_EQ(1,
              file.Open(GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(0, file.m_bUnicode) << content.size();
    LONGLONG position = 0;
    // Moving by 0 from the current position changes nothing and hands the position back in the
    // argument.
    ASSERT_EQ(1, file.Seek(position, FILE_CURRENT));
    EXPECT_EQ(0, position);
  }
}

TEST_F(CQVTextFileTest, WriteTextEncodings) {
  struct Case {
    const char* name;
    const void* data;
    // As the rows below show, 0x200 names wide input and 0x100 ANSI input; ANSI wins when both are
    // set, and the kind is detected when neither is. Low bits 1 or 2 ask for UTF-16 output, 0 for
    // ANSI.
    DWORD flags;
    std::string bytes;
  };
  static const wchar_t kWide[] = L"h\x00E9!";
  static const char kAnsi[] = "h\xC3\xA9!";  // UTF-8, the ANSI code page here
  const std::string utf16("h\0\xE9\0!\0", 6);
  const Case cases[] = {
      {"wide to UTF-16", kWide, 0x201, utf16},
      {"wide to UTF-16 (2)", kWide, 0x202, utf16},
      {"wide to ANSI", kWide, 0x200, kAnsi},
      {"ANSI to UTF-16", kAnsi, 0x101, utf16},
      {"ANSI as it is", kAnsi, 0x100, kAnsi},
      {"ANSI wins over wide", kAnsi, 0x301, utf16},
      {"detected wide", kWide, 0x001, utf16},
      {"detected ANSI", kAnsi, 0x001, utf16},
  };
  for (const Case& c : cases) {
    CQVTextFile file;
    CreateFile(file);
    // The wide size counts the terminator and the ANSI size does not; the expected bytes hold no
    // terminator either way.
    const DWORD size = (c.data == kWide) ? sizeof kWide : sizeof kAnsi - 1;
    EXPECT_EQ(1, file.WriteText(c.data, size, c.flags)) << c.name;
    file.Close();
    EXPECT_EQ(kMark + c.bytes, Bytes()) << c.name;
  }
}

TEST_F(CQVTextFileTest, WriteTextLengthComesFromTheTerminator) {
  CQVTextFile file;
  CreateFile(file);
  // `size` claims one byte: the whole text is written all the same.
  EXPECT_EQ(1, file.WriteText("abc", 1, 0x100));
  EXPECT_EQ(1, file.WriteText(L"de", 1, 0x201));
  file.Close();
  EXPECT_EQ(kMark + "abc" + std::string("d\0e\0", 4), Bytes());
}

TEST_F(CQVTextFileTest, WriteTextArgumentCases) {
  CQVTextFile file;
  CreateFile(file);
  EXPECT_EQ(0, file.WriteText(nullptr, 4, 0x201));
  EXPECT_EQ(1, file.WriteText(L"ignored", 0, 0x201));  // size 0: nothing
  EXPECT_EQ(0, file.WriteText(L"x", 4, 0x203));        // unknown output
  EXPECT_EQ(0, file.WriteText(L"x", 4, 0x2FF));
  EXPECT_EQ(1, file.WriteText(L"", 4, 0x201));
  file.Close();
  EXPECT_EQ(kMark, Bytes());
  EXPECT_EQ(0, file.WriteText(L"x", 4, 0x201));
  EXPECT_EQ(114u, file.m_error.m_code);
}

TEST_F(CQVTextFileTest, WriteStringOutcomes) {
  CQVTextFile file;
  CreateFile(file);
  EXPECT_EQ(0, file.WriteString(nullptr));
  EXPECT_EQ(160u, file.m_error.m_code);
  EXPECT_EQ(1, file.WriteString(L""));
  // A call that succeeds clears the 160 left by the failed one.
  EXPECT_EQ(0u, file.m_error.m_code);
  // The text ends at its first terminator.
  EXPECT_EQ(1, file.WriteString(std::wstring(L"a\0b", 3).c_str()));
  file.Close();
  EXPECT_EQ(kMark + std::string("a\0", 2), Bytes());
  EXPECT_EQ(0, file.WriteString(L"x"));
  EXPECT_EQ(114u, file.m_error.m_code);
}

TEST_F(CQVTextFileTest, WriteOnlyHandleCannotShowItsMark) {
  zztest::WriteFileBytes(dir_.File("t.txt"), kMark + std::string("h\0", 2));
  CQVTextFile file(dir_.WinPath("t.txt").c_str());
  ASSERT_EQ(1, file.Open(GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // The mark is in the file but this handle may not read it; Open still succeeds, reports no error
  // and leaves the position at 0.
  EXPECT_EQ(0, file.m_bUnicode);
  EXPECT_EQ(0u, file.m_error.m_code);
  LONGLONG position = 0;
  ASSERT_EQ(1, file.Seek(position, FILE_CURRENT));
  EXPECT_EQ(0, position);
}

}  // namespace
}  // namespace qvlib
