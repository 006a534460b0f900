/*
 * Pins down the behaviour of CQVString: replacing, splitting, trimming, searching, comparing,
 * direct buffer access and formatting. Most calls return 1 or 0 and hand positions or pieces back
 * through arguments, so many tests also check what a failed call leaves untouched. Text turns a
 * result into a standard string for comparison.
 */
#include <zarazod/qvstring.h>

#include <gtest/gtest.h>

#include <string>

namespace qvlib {
namespace {

std::wstring Text(const CQVString& s) { return s.GetString(); }

// A match may use characters that were just inserted. "aaaa" with "aa" to "a" shrinks to "aaa",
// "aa" and then "a". "abb" with "ab" to "ba" becomes "bab", and the "ab" now at position 1 turns
// it into "bba".
TEST(CQVStringReplace, NextSearchStartsInsideTheInsertedText) {
  struct Case {
    const wchar_t* text;
    const wchar_t* old_text;
    const wchar_t* new_text;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"aaaa", L"aa", L"a", L"a"},
      {L"aabb", L"ab", L"", L""},
      {L"abb", L"ab", L"ba", L"bba"},
      {L"abab", L"ab", nullptr, L""},  // a null replacement removes
      {L"a\\\\\\\\b", L"\\\\", L"\\", L"a\\b"},
      {L"one two", L"o", L"0", L"0ne tw0"},
      // A longer replacement that contains the old text must not loop.
      {L"aa", L"a", L"aa", L"aaaa"},
      {L"abc", L"abc", L"xabcx", L"xabcx"},
      {L"xyz", L"q", L"r", L"xyz"},
      {L"", L"a", L"b", L""},
  };
  for (const Case& c : cases) {
    CQVString s(c.text);
    EXPECT_EQ(1, s.Replace(c.old_text, c.new_text)) << c.text;
    EXPECT_EQ(c.expected, Text(s))
        << "'" << c.text << "' '" << c.old_text << "'";
  }
}

TEST(CQVStringReplace, BothNullIsTheOnlyFailure) {
  CQVString s(L"abc");
  EXPECT_EQ(0, s.Replace(nullptr, nullptr));
  // With a replacement given, a null or empty search text counts as success and changes nothing.
  EXPECT_EQ(1, s.Replace(nullptr, L"x"));
  EXPECT_EQ(1, s.Replace(L"", L"x"));
  EXPECT_EQ(L"abc", Text(s));
}

TEST(CQVStringTokenize, SkipsRunsOfDelimitersAndEndsWithZero) {
  const CQVString s(L";;a;b;");
  CQVString token(L"untouched");
  int pos = 0;
  ASSERT_EQ(1, s.Tokenize(L";", token, pos));
  EXPECT_EQ(L"a", Text(token));
  // The token ends at the delimiter in position 3, and pos moves past it to 4, ready for the next
  // call. After "b" it is 6, the length of the text, so the third call returns 0.
  EXPECT_EQ(4, pos);
  ASSERT_EQ(1, s.Tokenize(L";", token, pos));
  EXPECT_EQ(L"b", Text(token));
  EXPECT_EQ(6, pos);
  EXPECT_EQ(0, s.Tokenize(L";", token, pos));
  EXPECT_EQ(L"b", Text(token));  // left alone at the end
}

TEST(CQVStringTokenize, OnlyDelimitersLeftGivesAnEmptyToken) {
  const CQVString s(L"a, ,");
  CQVString token;
  // Starts behind the "a", where only delimiters remain. That still gives one successful call with
  // an empty token, and only the next call, with pos at the length 4, reports the end.
  int pos = 1;
  ASSERT_EQ(1, s.Tokenize(L", ", token, pos));
  EXPECT_EQ(L"", Text(token));
  EXPECT_EQ(4, pos);
  EXPECT_EQ(0, s.Tokenize(L", ", token, pos));

  int beyond = 99;
  EXPECT_EQ(0, s.Tokenize(L",", token, beyond));
}

TEST(CQVStringTokenize, SeveralDelimiterCharacters) {
  // Each character of the delimiter text separates on its own, and the double backslash yields no
  // empty token between "b" and "c".
  const CQVString s(L"C:\\a/b\\\\c");
  CQVString token;
  int pos = 0;
  std::wstring joined;
  while (s.Tokenize(L"\\/", token, pos)) joined += Text(token) + L"|";
  EXPECT_EQ(L"C:|a|b|c|", joined);
}

TEST(CQVStringTrimRight, RemovesEveryTrailingOccurrence) {
  struct Case {
    const wchar_t* text;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"C:\\", L"C:"},   {L"a\\", L"a"},   {L"\\\\", L""},
      {L"a\\\\\\", L"a"}, {L"\\a", L"\\a"}, {L"", L""},
  };
  for (const Case& c : cases) {
    CQVString s(c.text);
    // Takes away the whole run at the end, unlike RemoveBackslash of the path class, which takes
    // one. A leading backslash stays.
    s.TrimRight(L'\\');
    EXPECT_EQ(c.expected, Text(s)) << c.text;
  }
}

// Starts beyond the end and negative counts give empty text, and counts that are too large stop at
// the end. GetAt gives a null character for an index outside the text, including the index equal
// to the length.
TEST(CQVStringSubstrings, CountsAreCutToWhatExists) {
  const CQVString s(L"abc");
  EXPECT_EQ(L"", Text(s.Mid(5)));
  EXPECT_EQ(L"", Text(s.Mid(3)));
  EXPECT_EQ(L"bc", Text(s.Mid(1)));
  EXPECT_EQ(L"b", Text(s.Mid(1, 1)));
  EXPECT_EQ(L"bc", Text(s.Mid(1, 50)));
  EXPECT_EQ(L"", Text(s.Mid(4, 1)));
  EXPECT_EQ(L"ab", Text(s.Left(2)));
  EXPECT_EQ(L"abc", Text(s.Left(10)));
  EXPECT_EQ(L"", Text(s.Left(0)));
  EXPECT_EQ(L"bc", Text(s.Right(2)));
  EXPECT_EQ(L"abc", Text(s.Right(10)));
  EXPECT_EQ(L"", Text(s.Right(-1)));
  EXPECT_EQ(L'c', s.GetAt(2));
  EXPECT_EQ(L'\0', s.GetAt(3));
  EXPECT_EQ(L'\0', s.GetAt(-1));
}

TEST(CQVStringInsert, AtTheEndAppendsBeyondItFails) {
  CQVString s(L"ac");
  EXPECT_EQ(1, s.Insert(L'b', 1));
  // The text is "abc" by now, so index 3 is its end and the character is appended. Later the
  // length is 4, and index 5 would leave a gap.
  EXPECT_EQ(1, s.Insert(L'd', 3));
  EXPECT_EQ(L"abcd", Text(s));
  EXPECT_EQ(0, s.Insert(L'x', 5));
  EXPECT_EQ(0, s.Insert(L'x', -1));
  EXPECT_EQ(L"abcd", Text(s));
}

TEST(CQVStringCompare, OrderNullsAndCase) {
  const CQVString s(L"abc");
  const CQVString empty;
  // The result is exactly -1, 0 or 1, and a text that is the beginning of another sorts before it.
  EXPECT_EQ(0, s.Compare(L"abc"));
  EXPECT_EQ(-1, s.Compare(L"abd"));
  EXPECT_EQ(1, s.Compare(L"ab"));
  EXPECT_EQ(-1, s.Compare(L"abcd"));
  // Characters compare by unsigned value.
  EXPECT_EQ(-1, s.Compare(L"ab\x00E9"));
  EXPECT_EQ(1, s.Compare(nullptr));
  EXPECT_EQ(0, empty.Compare(nullptr));

  EXPECT_EQ(0, s.CompareNoCase(L"ABC"));
  EXPECT_NE(0, s.CompareNoCase(nullptr));
  EXPECT_EQ(0, empty.CompareNoCase(nullptr));

  EXPECT_EQ(1, s.Equals(L"abc"));
  EXPECT_EQ(0, s.Equals(L"ABC"));
  EXPECT_EQ(1, s.NotEquals(L"ABC"));
  // Null is neither equal nor unequal: both calls return 0, even for an empty string. Compare
  // differs, as it treats null like an empty text.
  EXPECT_EQ(0, s.Equals(nullptr));
  EXPECT_EQ(0, s.NotEquals(nullptr));
  EXPECT_EQ(0, empty.Equals(nullptr));
}

TEST(CQVStringFind, PositionsAndMisses) {
  const CQVString s(L"a.b.c");
  int pos = -7;
  EXPECT_EQ(1, s.Find(L".b", &pos));
  EXPECT_EQ(1, pos);
  // The search starts at index 2 and so passes over the dot at 1, but the position found still
  // counts from the start of the text.
  EXPECT_EQ(1, s.Find(L".", &pos, 2));
  EXPECT_EQ(3, pos);
  EXPECT_EQ(0, s.Find(L"x", &pos));
  EXPECT_EQ(0, s.Find(L".", &pos, 4));
  EXPECT_EQ(0, s.Find(L".", &pos, 99));
  EXPECT_EQ(0, s.Find(L".", &pos, -1));
  EXPECT_EQ(0, s.Find(nullptr, &pos));
  EXPECT_EQ(0, s.Find(L".", nullptr));
  EXPECT_EQ(3, pos);  // misses leave pos alone

  EXPECT_EQ(1, s.FindChar(L'c', &pos));
  EXPECT_EQ(4, pos);
  EXPECT_EQ(0, s.FindChar(L'a', &pos, 1));
  // Finds the earliest character that is in the set, whatever the order of the set: "b" at 2 comes
  // before "c" at 4.
  EXPECT_EQ(1, s.FindOneOf(L"cb", &pos));
  EXPECT_EQ(2, pos);
  EXPECT_EQ(1, s.FindOneOf(L"cb", &pos, 3));
  EXPECT_EQ(4, pos);
  EXPECT_EQ(0, s.FindOneOf(nullptr, &pos));
  EXPECT_EQ(1, s.ReverseFind(L'.', &pos));
  EXPECT_EQ(3, pos);
  EXPECT_EQ(0, s.ReverseFind(L'x', &pos));
  EXPECT_EQ(0, s.ReverseFind(L'.', nullptr));
}

TEST(CQVStringAssign, NullTextsEmptyOrDoNothing) {
  CQVString s(L"abc");
  s += static_cast<const wchar_t*>(nullptr);
  EXPECT_EQ(L"abc", Text(s));
  s = static_cast<const wchar_t*>(nullptr);
  EXPECT_EQ(1, s.IsEmpty());
  CQVString fromNull(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(0, fromNull.GetLength());

  s = L"x";
  s += CQVString(L"y");
  s += L'z';
  s.AppendChar(L'!');
  EXPECT_EQ(L"xyz!", Text(s));
  EXPECT_EQ(L"<xyz!>", Text(L"<" + s + L">"));
  EXPECT_EQ(L"xyz!xyz!", Text(s + s));
  // The source lies in the string's own storage, so it must still be readable while the assignment
  // replaces that storage.
  s = s.GetString() + 1;  // a text inside the string itself
  EXPECT_EQ(L"yz!", Text(s));
  s.Empty();
  EXPECT_EQ(1, s.IsEmpty());
}

TEST(CQVStringBuffer, EditsComeBackOnRelease) {
  CQVString s(L"abc");
  wchar_t* buffer = s.GetBuffer(10);
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(std::wstring(L"abc"), buffer);
  // max(length, minLength) characters plus a terminator are writable.
  for (int i = 0; i < 10; ++i) buffer[i] = static_cast<wchar_t>(L'0' + i);
  buffer[10] = L'\0';
  EXPECT_EQ(buffer, s.GetBuffer(100));  // the same buffer while one is out
  // Until the release the string keeps showing its old text; the edits in the buffer count only
  // afterwards.
  EXPECT_EQ(L"abc", Text(s));
  EXPECT_EQ(1, s.ReleaseBuffer());
  EXPECT_EQ(L"0123456789", Text(s));
  // No buffer is out any more, so a second release fails and changes nothing.
  EXPECT_EQ(0, s.ReleaseBuffer());

  // A minimum below the current length still gives room for the whole text. The terminator written
  // at index 2 then cuts it to "01".
  buffer = s.GetBuffer(-1);
  buffer[2] = L'\0';
  EXPECT_EQ(1, s.ReleaseBuffer());
  EXPECT_EQ(L"01", Text(s));
}

TEST(CQVStringBuffer, FilledToCapacityStillEndsAtTheCapacity) {
  CQVString s(L"ab");
  wchar_t* buffer = s.GetBuffer(4);
  // The caller overwrites the terminator too (5 characters: 4 + 1).
  for (int i = 0; i < 5; ++i) buffer[i] = L'x';
  // No terminator is left to mark the end, so the release must stop at the capacity and take all
  // five characters.
  EXPECT_EQ(1, s.ReleaseBuffer());
  EXPECT_EQ(L"xxxxx", Text(s));
}

TEST(CQVStringBuffer, DestructorTakesAnOutstandingBuffer) {
  // Leak checkers (ASan) see the buffer freed.
  CQVString s(L"abc");
  // The buffer is not released here, which leaves it to the destructor to deal with it.
  s.GetBuffer(1000)[0] = L'z';
}

TEST(CQVStringFormat, WindowsConventionsAndAppend) {
  CQVString s;
  // In these wide formats %s takes wide text and %S narrow text. The value 1 shifted by 40 does
  // not fit 32 bits, so a truncated %I64u argument would show.
  ASSERT_EQ(1, s.Format(L"%s=%d [%S] %I64u %c", L"key", -42, "narrow",
                        static_cast<unsigned long long>(1) << 40, L'!'));
  EXPECT_EQ(L"key=-42 [narrow] 1099511627776 !", Text(s));
  ASSERT_EQ(1, s.AppendFormat(L" %08x", 0xBEEFu));
  EXPECT_EQ(L"key=-42 [narrow] 1099511627776 ! 0000beef", Text(s));
  // The arguments may point into the string being formatted.
  ASSERT_EQ(1, s.Format(L"(%s)", s.GetString()));
  EXPECT_EQ(L"(key=-42 [narrow] 1099511627776 ! 0000beef)", Text(s));
}

TEST(CQVStringFormat, FailureLeavesTheText) {
  CQVString s(L"keep");
  // The %n conversion is refused. A failed call keeps the old text, whereas an empty format
  // succeeds and empties it.
  EXPECT_EQ(0, s.Format(L"%n", nullptr));
  EXPECT_EQ(0, s.Format(nullptr));
  EXPECT_EQ(0, s.AppendFormat(L"%n", nullptr));
  EXPECT_EQ(L"keep", Text(s));
  EXPECT_EQ(1, s.Format(L""));
  EXPECT_EQ(L"", Text(s));
}

TEST(CQVStringFormat, LengthIsUnlimited) {
  const std::wstring big(100000, L'q');
  CQVString s;
  ASSERT_EQ(1, s.Format(L"<%s>%c", big.c_str(), 0x1F600));
  // One bracket, 100000 letters, the other bracket and the last character make 100003. The letters
  // fill 1 to 100000, and the character beyond FFFF takes the single place 100002.
  EXPECT_EQ(100003, s.GetLength());
  EXPECT_EQ(L'q', s.GetAt(100000));
  EXPECT_EQ(static_cast<wchar_t>(0x1F600), s.GetAt(100002));
}

}  // namespace
}  // namespace qvlib
