// Directory records at and around sector boundaries: every record a
// directory holds must lie inside its recorded size, in both trees, whatever
// order the caller added the entries in and whatever the names' lengths.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "iso/random_tree.h"
#include "iso/read_tree.h"
#include "iso_fixture.h"

namespace {

struct OptionSet {
  const char* what;
  iso9660::ImageOptions options;
};

// The builder's settings (no version suffix) and the same with ";1", which
// makes every file record four bytes longer in Joliet and two in ISO 9660.
std::vector<OptionSet> OptionSets() {
  OptionSet builder{"without versions", isotest::BuilderOptions()};
  OptionSet versioned{"with versions", isotest::BuilderOptions()};
  versioned.options.iso.omit_version = false;
  return {builder, versioned};
}

// The last sector of every directory extent holds a record: no size is
// larger than its records need, and (the listing checks the other side)
// none is smaller.
void ExpectTightDirectories(iso9660::Reader* reader, const std::string& bytes) {
  auto check = [&bytes](const std::string& path, const iso9660::Entry& dir) {
    ASSERT_EQ(dir.size % iso9660::kSectorSize, 0u) << path;
    const uint64_t last = dir.extent + dir.size / iso9660::kSectorSize - 1;
    EXPECT_NE(bytes[static_cast<size_t>(last * iso9660::kSectorSize)], 0)
        << path << ": an empty last sector";
  };
  check("/", reader->root());
  ASSERT_TRUE(reader->Walk(reader->root(), [&](const std::string& path,
                                               const iso9660::Entry& entry) {
                if (entry.is_directory) check(path, entry);
                return true;
              }).ok());
}

void ExpectTreeReadsBack(const iso9660::Tree& tree, const iso9660::ImageOptions& options,
                         const isotest::TreeMap& expected, const std::string& what) {
  const std::string bytes = isotest::AllBytes(isotest::Layout(tree, options));
  for (bool joliet : {true, false}) {
    SCOPED_TRACE(what + (joliet ? ", Joliet tree" : ", primary tree"));
    auto reader = isotest::ReaderOf(bytes, joliet);
    ASSERT_TRUE(reader);
    isotest::TreeMap seen;
    std::string error;
    ASSERT_TRUE(isotest::ReadTree(reader.get(), &seen, &error)) << error;
    EXPECT_EQ(joliet ? isotest::FirstDifference(expected, seen)
                     : isotest::FirstDifferenceIgnoringNames(expected, seen),
              "");
    ExpectTightDirectories(reader.get(), bytes);
  }
}

// The i-th name of `length` characters in recorded order. Names of five
// and more are "k0042" padded with 'x'; shorter ones count in the digits
// and the letters before 'k', so that they sort before all of those in
// either tree and stay distinct once the primary tree upper-cases them.
// There are 20^length of them.
std::string NameOfLength(int i, int length) {
  if (length >= 5) {
    char prefix[8];
    snprintf(prefix, sizeof prefix, "k%04d", i);
    std::string name(prefix);
    name.resize(static_cast<size_t>(length), 'x');
    return name;
  }
  static const char kBelowK[] = "0123456789abcdefghij";
  std::string name(static_cast<size_t>(length), '0');
  for (int at = length - 1; at >= 0; --at, i /= 20) name[static_cast<size_t>(at)] = kBelowK[i % 20];
  return name;
}

// One folder per name length, up to the longest Joliet name: the first
// names (in recorded order) have that length, the others a second one, and
// they are added in the reverse of their recorded order, so that a size summed in the order of addition
// and records placed in the order of the names part ways at the sector
// boundaries. Enough entries to fill three sectors in either tree (one
// character allows only 20 names: the second length fills the rest).
TEST(DirectoryRecordsTest, EveryNameLengthAroundSectorBoundaries) {
  for (const OptionSet& set : OptionSets()) {
    for (int length = 1; length <= 107; ++length) {
      iso9660::Tree tree;
      isotest::TreeMap expected;
      iso9660::Node* dir = tree.root()->AddDirectory("d", isotest::At(0));
      expected["d/"] = "";
      const int other = 5 + (length * 37) % 103;
      const int count = 3 * 2048 / (34 + 2 * std::min(length, other)) + 2;
      const int first = length == 1 ? 20 : count / 2;
      for (int i = count - 1; i >= 0; --i) {
        const std::string name =
            i < first ? NameOfLength(i, length) : NameOfLength(i, other);
        isotest::AddBytes(dir, name, "d/" + name);
        expected["d/" + name] = "d/" + name;
      }
      ExpectTreeReadsBack(tree, set.options, expected,
                          std::string(set.what) + ", names of " + std::to_string(length));
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
  }
}

// Builds a random tree into `tree`; names may hold '\\', so nodes are
// found by their path in the generator's terms, not by Tree::Lookup.
isotest::TreeMap MakeRandomTree(uint64_t seed, const isotest::RandomShape& shape,
                                iso9660::Tree* tree) {
  std::map<std::string, iso9660::Node*> folders{{"", tree->root()}};
  isotest::Draw draw(seed);
  return isotest::RandomTree(
      &draw, shape,
      [&](const std::string& parent, const std::string& name) {
        folders[parent.empty() ? name : parent + "/" + name] =
            folders[parent]->AddDirectory(name, isotest::At(0));
      },
      [&](const std::string& parent, const std::string& name, const std::string& bytes) {
        isotest::AddBytes(folders[parent], name, bytes);
      });
}

// Random trees with a fixed seed: the same trees every run, and a failure
// names the seed to rerun alone. The later seeds hold names Joliet cannot
// keep, which must read back under the engine's mapping.
TEST(DirectoryRecordsTest, RandomTreesReadBackExactly) {
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    isotest::RandomShape shape;
    shape.unmappable = seed > 40;
    iso9660::Tree tree;
    const isotest::TreeMap source = MakeRandomTree(seed, shape, &tree);
    for (const OptionSet& set : OptionSets()) {
      const isotest::TreeMap expected =
          shape.unmappable ? isotest::JolietView(source, set.options.joliet) : source;
      if (!shape.unmappable) {
        EXPECT_EQ(expected, isotest::JolietView(source, set.options.joliet));
      }
      ExpectTreeReadsBack(tree, set.options, expected,
                          "seed " + std::to_string(seed) + ", " + set.what);
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
  }
}

}  // namespace
