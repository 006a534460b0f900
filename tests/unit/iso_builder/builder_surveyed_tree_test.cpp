// A burn's check walks the sources once; the image build that follows on
// the same thread takes that walk's tree, so the disc holds what was
// checked and the sources are not walked twice.
#include <memory>
#include <set>

#include <iso9660/reader.h>
#include <kit/directory_tree.h>

#include "builder_fixture.h"
#include "iso/qvsourcesurvey.h"

namespace zztest {
namespace {

class SurveyedTreeTest : public BuilderTest {
 protected:
  void SetUp() override {
    BuilderTest::SetUp();
    WriteFileBytes(dir_.File("src/a.txt"), "a");
    MakeDirs(dir_.File("src/sub"));
    WriteFileBytes(dir_.File("src/sub/b.txt"), "b");
    sources_ = {Win("src")};
    destinations_ = {L"\\files"};
  }

  void Survey() {
    qviso::QVSourceSurvey survey;
    ASSERT_EQ(qviso::SurveySources(sources_, destinations_, &survey), S_OK);
    ASSERT_EQ(survey.files, 2u);
  }

  // Takes the kept tree, if any: how many entries it holds, -1 for none.
  long long Take(const std::vector<std::wstring>& destinations) {
    qviso::QVIsoPathPairs pairs;
    for (size_t i = 0; i < sources_.size(); ++i) pairs.emplace_back(sources_[i], destinations[i]);
    std::unique_ptr<DirectoryTree> tree(qviso::TakeSurveyedTree(pairs));
    return tree ? static_cast<long long>(tree->CountEntries()) : -1;
  }

  // The files of an image built from the sources, by path.
  std::set<std::string> BuildAndList() {
    Recorder recorder;
    qviso::IQVIso* builder = NewBuilder(&recorder);
    builder->AddPath(sources_[0], destinations_[0]);
    EXPECT_EQ(builder->BuildIso(Win("image.iso"), L""), S_OK);
    builder->Release();
    iso9660::Status status;
    auto reader = iso9660::Reader::OpenFile(dir_.File("image.iso"), {}, &status);
    std::set<std::string> out;
    if (!reader) {
      ADD_FAILURE() << status.ToString();
      return out;
    }
    reader->Walk(reader->root(), [&](const std::string& path, const iso9660::Entry& e) {
      if (!e.is_directory) out.insert(path);
      return true;
    });
    return out;
  }

  std::vector<std::wstring> sources_;
  std::vector<std::wstring> destinations_;
};

TEST_F(SurveyedTreeTest, AScopeKeepsTheWalkForTheSamePairsOnce) {
  // Without a scope nothing is kept.
  Survey();
  EXPECT_EQ(Take(destinations_), -1);

  {
    qviso::KeepSurveyedTree keep;
    Survey();
    EXPECT_EQ(Take({L"\\elsewhere"}), -1);
    // \files, \files\sub and the two files.
    EXPECT_EQ(Take(destinations_), 4);
    EXPECT_EQ(Take(destinations_), -1);
  }

  // Nested scopes: the inner one's end keeps what the outer one still
  // may hand over; the outer one's end drops it.
  {
    qviso::KeepSurveyedTree outer;
    {
      qviso::KeepSurveyedTree inner;
      Survey();
    }
    EXPECT_EQ(Take(destinations_), 4);
    Survey();
  }
  qviso::KeepSurveyedTree later;
  EXPECT_EQ(Take(destinations_), -1);
}

TEST_F(SurveyedTreeTest, TheBuildPutsOnTheDiscWhatTheCheckWalked) {
  const std::set<std::string> checked = {"files/a.txt", "files/sub/b.txt"};
  {
    qviso::KeepSurveyedTree keep;
    Survey();
    // Added after the check: not what was checked, so not on this disc.
    WriteFileBytes(dir_.File("src/late.txt"), "late");
    EXPECT_EQ(BuildAndList(), checked);
  }
  // A build of its own walks the sources as they are now.
  std::set<std::string> now = checked;
  now.insert("files/late.txt");
  EXPECT_EQ(BuildAndList(), now);
}

}  // namespace
}  // namespace zztest
