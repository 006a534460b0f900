// A tree of the caller's own, laid out through the view: the same image as
// the same tree built as a Tree, and sources asked for only when the image
// needs them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "iso9660/image.h"
#include "iso9660/tree_view.h"
#include "iso_fixture.h"

namespace {

struct FakeEntry {
  std::string name;
  bool directory = false;
  uint64_t size = 0;
  bool hidden = false;
  std::vector<size_t> children;
};

// Entries in one vector, [0] the root; a handle is the address of one.
class FakeView final : public iso9660::TreeView {
 public:
  explicit FakeView(std::vector<FakeEntry> entries) : entries_(std::move(entries)) {}

  // The data every file of the tree holds, by its index.
  static std::string BytesOf(size_t index, uint64_t size) {
    return isotest::Pattern(static_cast<size_t>(size), static_cast<unsigned>(index));
  }

  iso9660::Status Root(Entry* out) const override {
    Fill(0, out);
    return iso9660::Status();
  }
  size_t ChildCount(Handle folder) const override { return entries_[IndexOf(folder)].children.size(); }
  iso9660::Status Child(Handle folder, size_t index, Entry* out) const override {
    const size_t child = entries_[IndexOf(folder)].children[index];
    if (child == failing_) {
      return iso9660::Status(iso9660::StatusCode::kSourceMissing, "gone", 2);
    }
    Fill(child, out);
    return iso9660::Status();
  }
  // Names of the root only ("/name"): all the boot image needs here.
  Handle Lookup(const std::string& path) const override {
    for (size_t child : entries_[0].children) {
      if ("/" + entries_[child].name == path) return &entries_[child];
    }
    return nullptr;
  }
  std::shared_ptr<iso9660::DataSource> MakeSource(Handle file, uint64_t size) const override {
    made_.emplace_back(IndexOf(file), size);
    return std::make_shared<iso9660::MemorySource>(BytesOf(IndexOf(file), size));
  }

  const std::vector<FakeEntry>& entries() const { return entries_; }
  const std::vector<std::pair<size_t, uint64_t>>& made() const { return made_; }
  void FailAt(size_t index) { failing_ = index; }

 private:
  size_t IndexOf(Handle handle) const {
    return static_cast<size_t>(static_cast<const FakeEntry*>(handle) - entries_.data());
  }
  void Fill(size_t index, Entry* out) const {
    const FakeEntry& e = entries_[index];
    out->handle = &e;
    out->name = e.name;
    out->is_directory = e.directory;
    out->hidden = e.hidden;
    out->mtime = isotest::At(1577934245 + static_cast<int64_t>(index) * 61);
    out->size = e.size;
  }

  const std::vector<FakeEntry> entries_;
  mutable std::vector<std::pair<size_t, uint64_t>> made_;
  size_t failing_ = SIZE_MAX;
};

// root: boot.img (3000 bytes), empty.txt (0), .hidden (10), docs/ with
// a.txt (5000) and empty2 (0).
std::vector<FakeEntry> SampleEntries() {
  std::vector<FakeEntry> e(7);
  e[0] = {"", true, 0, false, {1, 2, 3, 4}};
  e[1] = {"boot.img", false, 3000, false, {}};
  e[2] = {"empty.txt", false, 0, false, {}};
  e[3] = {".hidden", false, 10, true, {}};
  e[4] = {"docs", true, 0, false, {5, 6}};
  e[5] = {"a.txt", false, 5000, false, {}};
  e[6] = {"empty2", false, 0, false, {}};
  return e;
}

// The same tree as a Tree, node by node.
void CopyInto(const FakeView& view, size_t index, iso9660::Node* into) {
  for (size_t child : view.entries()[index].children) {
    const FakeEntry& e = view.entries()[child];
    const iso9660::Timestamp mtime = isotest::At(1577934245 + static_cast<int64_t>(child) * 61);
    iso9660::Node* node =
        e.directory ? into->AddDirectory(e.name, mtime)
                    : into->AddFile(e.name, std::make_shared<iso9660::MemorySource>(
                                                FakeView::BytesOf(child, e.size)),
                                    mtime);
    ASSERT_NE(node, nullptr) << e.name;
    node->set_hidden(e.hidden);
    if (e.directory) CopyInto(view, child, node);
  }
}

iso9660::ImageOptions BootOptions() {
  iso9660::ImageOptions options = isotest::BuilderOptions();
  options.boot.enabled = true;
  options.boot.tree_path = "/boot.img";
  return options;
}

TEST(TreeViewTest, LaysOutTheSameBytesAsTheSameTreeAndMakesSourcesOnlyForData) {
  FakeView view(SampleEntries());
  iso9660::Tree tree;
  tree.root()->set_mtime(isotest::At(1577934245));
  CopyInto(view, 0, tree.root());

  iso9660::Status status;
  auto from_view = iso9660::Image::Create(view, BootOptions(), &status);
  ASSERT_NE(from_view, nullptr) << status.ToString();
  EXPECT_EQ(isotest::AllBytes(from_view),
            isotest::AllBytes(isotest::Layout(tree, BootOptions())));
  // Once per file with data, with the size it was laid out with; never for
  // an empty file.
  const std::vector<std::pair<size_t, uint64_t>> expected = {
      {1, 3000}, {3, 10}, {5, 5000}};
  EXPECT_EQ(view.made(), expected);
}

TEST(TreeViewTest, NoSourceIsMadeWhenTheLayoutFails) {
  // A child the view cannot give ends the layout with its status.
  FakeView broken(SampleEntries());
  broken.FailAt(5);
  iso9660::Status status;
  EXPECT_EQ(iso9660::Image::Create(broken, isotest::BuilderOptions(), &status), nullptr);
  EXPECT_EQ(status.code(), iso9660::StatusCode::kSourceMissing);
  EXPECT_EQ(status.sys_error(), 2);
  EXPECT_TRUE(broken.made().empty());

  // Every child given, but the image too big for the medium.
  FakeView full(SampleEntries());
  iso9660::ImageOptions options = isotest::BuilderOptions();
  options.max_sectors = 20;
  EXPECT_EQ(iso9660::Image::Create(full, options, &status), nullptr);
  EXPECT_EQ(status.code(), iso9660::StatusCode::kNoSpace);
  EXPECT_TRUE(full.made().empty());

  // A boot image that names a folder of the view is no file of the tree.
  options = BootOptions();
  options.boot.tree_path = "/docs";
  EXPECT_EQ(iso9660::Image::Create(full, options, &status), nullptr);
  EXPECT_EQ(status.code(), iso9660::StatusCode::kInvalidArgument);
}

}  // namespace
