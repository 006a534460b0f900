#include "iso9660/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "iso_fixture.h"

namespace {

using iso9660::IsoName;
using iso9660::JolietName;

struct IsoCase {
  const char* source;
  bool directory;
  const char* expected;
};

TEST(IsoNameTest, FollowsTheBuilderPolicy) {
  iso9660::IsoNamePolicy policy;  // 31 characters, forced dot
  const IsoCase cases[] = {
      {"readme.txt", false, "README.TXT"},
      {"README", false, "README."},                 // forced dot
      {"archive.tar.gz", false, "ARCHIVE_TAR.GZ"},  // one dot only
      {"my file-1.doc", false, "MY_FILE_1.DOC"},
      {"Été.txt", false, "_T_.TXT"},                // one '_' per character
      {".bashrc", false, ".BASHRC"},
      {"name.", false, "NAME."},
      {"dir.with.dots", true, "DIR_WITH_DOTS"},     // directories: no dot
      {"abcdefghijklmnopqrstuvwxyz0123456789.txt", false,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0.TXT"},          // cut, extension kept
      {"abcdefghijklmnopqrstuvwxyz0123456789", false,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123."},          // 30 + forced dot
      {"abcdefghijklmnopqrstuvwxyz0123456789", true,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
      {"x.abcdefghijklmnopqrstuvwxyz0123456789", false,
       "X.ABCDEFGHIJKLMNOPQRSTUVWXYZ012"},          // extension gives way
  };
  for (const IsoCase& c : cases) {
    const std::string name = IsoName(c.source, c.directory, policy);
    EXPECT_EQ(name, c.expected) << c.source;
    EXPECT_LE(name.size(), 31u) << c.source;
  }
}

TEST(JolietNameTest, KeepsUnicodeAndCutsSafely) {
  iso9660::JolietOptions options;
  options.max_length = 107;
  options.force_dot = true;
  EXPECT_EQ(JolietName("Résumé – final.docx", false, options),
            u"Résumé – final.docx");
  EXPECT_EQ(JolietName("README", false, options), u"README.");
  EXPECT_EQ(JolietName("README", true, options), u"README");
  EXPECT_EQ(JolietName("a*b?c:d;e\\f\x01.txt", false, options),
            u"a_b_c_d_e_f_.txt");
  const std::string long_name = std::string(150, 'n') + ".txt";
  const std::u16string cut = JolietName(long_name, false, options);
  EXPECT_EQ(cut.size(), 107u);
  EXPECT_EQ(cut.substr(103), u".txt");
  // Characters outside the BMP would be surrogate pairs, over which
  // readers drop whole folders: each becomes one '_'.
  EXPECT_EQ(JolietName("a\xF0\x9F\x98\x80" "b\xF0\xA0\x80\x80" ".txt", false, options),
            u"a_b_.txt");
  options.max_length = 8;
  EXPECT_EQ(JolietName("abcdefg\xF0\x9F\x98\x80xyz", true, options), u"abcdefg_");
}

// A folder's names: a mapped name never takes the name another entry has
// of its own, whatever the order the entries come in, and the result does
// not depend on that order.
TEST(FolderNamesTest, MappedNamesNeverTakeAnotherEntrysOwnName) {
  iso9660::JolietOptions options;
  options.max_length = 107;
  const std::string long_a = std::string(120, 'a') + ".txt";
  const std::string long_b = std::string(110, 'a') + std::string(10, 'b') + ".txt";
  std::vector<iso9660::FolderEntryName> entries = {
      {"x;1", false}, {"x_1", false}, {"x\xF0\x9F\x98\x80", false}, {"x_", false},
      {long_a, false}, {long_b, false}, {"d;", true}, {"d_", false}};
  std::vector<std::u16string> names = iso9660::JolietFolderNames(entries, options);
  EXPECT_EQ(names[1], u"x_1");
  EXPECT_EQ(names[3], u"x_");
  EXPECT_EQ(names[7], u"d_");
  const std::set<std::u16string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const std::u16string& n : names) EXPECT_LE(n.size(), 107u);
  EXPECT_EQ(names[4].substr(103), u".txt");
  EXPECT_EQ(names[5].substr(names[5].size() - 4), u".txt");
  // The same folder in the reverse order gets the same names.
  std::vector<iso9660::FolderEntryName> reversed(entries.rbegin(), entries.rend());
  std::vector<std::u16string> again = iso9660::JolietFolderNames(reversed, options);
  std::reverse(again.begin(), again.end());
  EXPECT_EQ(again, names);
}

TEST(NamesTest, Utf16RoundTripsAndReplacesBrokenText) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(iso9660::Utf16ToUtf8(iso9660::Utf8ToUtf16(text)), text);
  EXPECT_EQ(iso9660::Utf8ToUtf16("a\xFF" "b\xC3"), u"a\uFFFDb\uFFFD");
  EXPECT_EQ(iso9660::Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

// Names that meet after mangling get distinct, stable identifiers within
// the length limit, in both trees.
TEST(NameClashTest, ClashingNamesBecomeUniqueAndStable) {
  iso9660::Tree tree;
  const std::string long_base(40, 'q');
  const char* names[] = {"a b.txt", "a_b.txt", "A-B.txt", "a+b.txt"};
  for (const char* n : names) isotest::AddBytes(tree.root(), n, n);
  for (int i = 0; i < 12; ++i) {
    isotest::AddBytes(tree.root(), long_base + std::to_string(i) + ".dat", "x");
  }
  iso9660::Node* d = tree.root()->AddDirectory("A B.TXT", isotest::At(0));
  ASSERT_NE(d, nullptr);
  auto options = isotest::BuilderOptions();
  options.joliet.max_length = 20;  // forces Joliet clashes too
  const std::string bytes = isotest::AllBytes(isotest::Layout(tree, options));
  for (bool joliet : {false, true}) {
    auto reader = isotest::ReaderOf(bytes, joliet);
    const auto listed = isotest::Names(reader.get(), "/");
    EXPECT_EQ(listed.size(), 17u);
    const std::set<std::string> unique(listed.begin(), listed.end());
    EXPECT_EQ(unique.size(), listed.size()) << "joliet " << joliet;
    for (const std::string& n : listed) {
      EXPECT_LE(iso9660::Utf8ToUtf16(n).size(), joliet ? 20u : 31u) << n;
    }
  }
  auto iso = isotest::ReaderOf(bytes, false);
  // The first by source name keeps the plain name; the rest count up.
  EXPECT_EQ(isotest::FileBytes(iso.get(), "A_B.TXT"), "A-B.txt");
  EXPECT_EQ(isotest::FileBytes(iso.get(), "A_B1.TXT"), "a b.txt");
  EXPECT_EQ(isotest::FileBytes(iso.get(), "A_B3.TXT"), "a_b.txt");
  EXPECT_EQ(isotest::FileBytes(iso.get(), std::string(25, 'Q') + "10.DAT"), "x");
  iso9660::Entry dir;
  ASSERT_TRUE(iso->Lookup("A_B_TXT", false, &dir).ok());
  EXPECT_TRUE(dir.is_directory);
}

}  // namespace
