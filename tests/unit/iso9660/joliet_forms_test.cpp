// A folder's Joliet names are kept one byte a unit when every unit fits in
// one, else in UTF-16: either way the records carry the same names in the
// same order of UTF-16 units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iso_fixture.h"

namespace {

TEST(JolietFormsTest, NarrowAndWideFoldersRecordTheirNamesInUnitOrder) {
  iso9660::Tree tree;
  iso9660::Node* latin = tree.root()->AddDirectory("latin", isotest::At(0));
  iso9660::Node* wide = tree.root()->AddDirectory("wide", isotest::At(0));
  ASSERT_NE(latin, nullptr);
  ASSERT_NE(wide, nullptr);
  // Units below 0x100 only, given out of order; \xC3\xBF is U+00FF.
  for (const char* name : {"\xC3\xBF", "z", "\xC3\xA9t\xC3\xA9", "A"}) {
    isotest::AddBytes(latin, name, name);
  }
  // U+03A9 and U+65E5 need two bytes a unit, so the whole folder does.
  for (const char* name : {"\xE6\x97\xA5", "\xC3\xBF", "\xCE\xA9mega", "z"}) {
    isotest::AddBytes(wide, name, name);
  }
  const std::string bytes = isotest::AllBytes(isotest::Layout(tree, isotest::BuilderOptions()));
  auto reader = isotest::ReaderOf(bytes, true);
  EXPECT_EQ(isotest::Names(reader.get(), "/latin"),
            (std::vector<std::string>{"A", "z", "\xC3\xA9t\xC3\xA9", "\xC3\xBF"}));
  EXPECT_EQ(isotest::Names(reader.get(), "/wide"),
            (std::vector<std::string>{"z", "\xC3\xBF", "\xCE\xA9mega", "\xE6\x97\xA5"}));
  EXPECT_EQ(isotest::FileBytes(reader.get(), "/latin/\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(isotest::FileBytes(reader.get(), "/wide/\xCE\xA9mega"), "\xCE\xA9mega");
}

}  // namespace
