// The burn job through an image file and on the fly, over the real image
// builder and a back end that copies the image onto an emulated disc.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "job_fixture.h"

namespace zztest {
namespace {

using Traces = std::vector<std::string>;

TEST_F(BurnJobTest, ImageBurnBuildsWritesClosesAndDeletesTheImage) {
  ASSERT_EQ(S_OK, writer_.Burn(Sources(), BurnDestinations(), L"", L"Holiday"));

  EXPECT_EQ(6, OperationState());  // OperationBurntState
  EXPECT_EQ((Traces{"21/1@5", "21/2@2", "21/4@3", "24/1@3", "24/4@6"}),
            events_.Folded());
  ASSERT_EQ(1u, writer_.writes.size());
  const JobWriter::Write& write = writer_.writes[0];
  EXPECT_EQ("DoBurnISOImage", write.name);
  EXPECT_EQ(10, write.operation_state);  // OperationBurningISOState
  EXPECT_EQ(ImagePath(), write.path);
  EXPECT_TRUE(write.image_existed);
  EXPECT_TRUE(write.close_disc);
  EXPECT_EQ(winapi::optical::MediumState::kClosed, Drive()->Medium().state);
  EXPECT_FALSE(ImageExists());
  EXPECT_EQ(1, log_.CountContaining(L"delete iso image file after success: " + ImagePath()));
  // The host's volume name reaches the builder.
  EXPECT_EQ(1, log_.CountContaining(L"strVolName=Holiday"));
}

// Where the image goes, and whether it survives a good burn.
struct TempCase {
  const char* suffix;  // appended to the temporary folder
  BYTE delete_after;
  bool kept;
  const wchar_t* line;
};

class TemporaryImageTest : public BurnJobTest,
                           public ::testing::WithParamInterface<TempCase> {};

TEST_P(TemporaryImageTest, OneImagePathAndTheDeletionSetting) {
  const TempCase& c = GetParam();
  writer_.m_strTempFolder = (dir_.WinPath("tmp") + Widen(c.suffix)).c_str();
  writer_.m_bDeleteIsoAfterSuccess = c.delete_after;
  ASSERT_EQ(S_OK, writer_.Burn(Sources(), BurnDestinations(), L"", L"V"));
  ASSERT_EQ(1u, writer_.writes.size());
  EXPECT_EQ(ImagePath(), writer_.writes[0].path);
  EXPECT_EQ(c.kept, ImageExists());
  EXPECT_EQ(1, log_.CountContaining(c.line + ImagePath()));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, TemporaryImageTest,
    ::testing::Values(TempCase{"", 1, false, L"delete iso image file after success: "},
                      TempCase{"\\", 1, false, L"delete iso image file after success: "},
                      TempCase{"", 0, true, L"letting iso image file after success: "},
                      TempCase{"\\", 0, true, L"letting iso image file after success: "}));

TEST_F(BurnJobTest, EmptyTemporaryFolderMeansTheRootOfTheCurrentDrive) {
  // With nothing to build the builder refuses before it touches the file,
  // so the root stays clean while the log names the path it would use.
  writer_.m_strTempFolder = L"";
  EXPECT_EQ(E_FAIL, writer_.Burn({}, {}, L"", L"V"));
  EXPECT_EQ(1, log_.CountContaining(L"delete iso image file after success: \\Image.iso"));
  EXPECT_EQ((Traces{"21/1@5", "21/4@4"}), events_.traces);
  EXPECT_EQ(7, OperationState());
}

TEST_F(BurnJobTest, FailedBuildAttemptsNoWrite) {
  PathList sources = {Src("missing.txt"), Src("note.txt")};
  EXPECT_EQ(E_INVALIDARG, writer_.Burn(sources, {L"\\", L"\\"}, L"", L"V"));
  EXPECT_TRUE(writer_.writes.empty());
  EXPECT_EQ((Traces{"21/1@5", "21/4@4"}), events_.traces);
  EXPECT_EQ(7, OperationState());  // OperationBurningFailedState
  EXPECT_EQ(winapi::optical::MediumState::kBlank, Drive()->Medium().state);
}

TEST_F(BurnJobTest, FailedWriteKeepsTheImage) {
  const HRESULT kWriteFailed = static_cast<HRESULT>(0xC0AA0204L);
  writer_.write_result = kWriteFailed;
  EXPECT_EQ(kWriteFailed, writer_.Burn(Sources(), BurnDestinations(), L"", L"V"));
  EXPECT_EQ((Traces{"21/1@5", "21/2@2", "21/4@3", "24/1@3", "24/6@7", "24/4@7"}),
            events_.Folded());
  EXPECT_EQ(7, OperationState());
  EXPECT_TRUE(ImageExists());
}

TEST_F(BurnJobTest, ListsOfDifferentLengthsAreRefusedSilently) {
  EXPECT_EQ(E_INVALIDARG, writer_.Burn(Sources(), {L"\\"}, L"", L"V"));
  EXPECT_TRUE(events_.codes.empty());
  EXPECT_TRUE(writer_.writes.empty());
  EXPECT_FALSE(ImageExists());
  EXPECT_EQ(7, OperationState());
}

TEST_F(BurnJobTest, AbortDuringTheBuildStopsBeforeTheWrite) {
  events_.hook = [this](int code, const qvlib::WriterEventInfo& info) {
    if (code == qvlib::WRITER_EVENT_BUILD_ISO && info.nStatus == qvlib::WRITER_PHASE_RUNNING) {
      writer_.m_bAbort = 1;
    }
  };
  EXPECT_EQ(E_ABORT, writer_.Burn(Sources(), BurnDestinations(), L"", L"V"));
  EXPECT_TRUE(writer_.writes.empty());
  EXPECT_EQ(0, events_.Count("24/1"));
  ASSERT_FALSE(events_.traces.empty());
  EXPECT_EQ("21/4@4", events_.traces.back());
  EXPECT_EQ(0, writer_.m_bAbort);  // the next operation starts afresh
  EXPECT_EQ(7, OperationState());
}

TEST_F(BurnJobTest, NullBootImageAndVolumeNameBuildAPlainImage) {
  ASSERT_EQ(S_OK, writer_.Burn(Sources(), BurnDestinations(), nullptr, nullptr));
  EXPECT_EQ(1, log_.CountContaining(L"set media as not bootable"));
  EXPECT_EQ(6, OperationState());
}

TEST_F(BurnJobTest, OnTheFlyHandsTheRewrittenDestinationsToTheBackEnd) {
  ASSERT_EQ(S_OK, writer_.SetBurnMethod(1));
  PathList sources = {Src("Photos"), Src("note.txt"), Src("Photos")};
  ASSERT_EQ(S_OK, writer_.Burn(sources, {L"\\Backup\\Photos", L"\\Backup\\", L"\\Photos"},
                               L"", L"V"));
  ASSERT_EQ(1u, writer_.writes.size());
  EXPECT_EQ("DoBurnOnTheFly", writer_.writes[0].name);
  EXPECT_EQ(11, writer_.writes[0].operation_state);  // OperationBurningOnTheFlyState
  EXPECT_EQ(sources, writer_.writes[0].sources);
  EXPECT_EQ((PathList{L"\\Backup", L"\\Backup", L"\\"}), writer_.writes[0].destinations);
  EXPECT_EQ((Traces{"25/1@5", "25/4@6"}), events_.traces);
  EXPECT_EQ(6, OperationState());
  EXPECT_FALSE(ImageExists());
}

TEST_F(BurnJobTest, OnTheFlyWithoutBackEndSupportIsNotImplemented) {
  ASSERT_EQ(S_OK, writer_.SetBurnMethod(1));
  writer_.on_the_fly = E_NOTIMPL;
  EXPECT_EQ(E_NOTIMPL, writer_.Burn(Sources(), BurnDestinations(), L"", L"V"));
  EXPECT_TRUE(writer_.writes.empty());
  EXPECT_TRUE(events_.codes.empty());
  EXPECT_EQ(7, OperationState());
}

TEST_F(BurnJobTest, OnTheFlyFailureEndsInTheFailedState) {
  ASSERT_EQ(S_OK, writer_.SetBurnMethod(1));
  writer_.write_result = E_FAIL;
  EXPECT_EQ(E_FAIL, writer_.Burn(Sources(), BurnDestinations(), L"", L"V"));
  EXPECT_EQ((Traces{"25/1@5", "25/4@7"}), events_.traces);
  EXPECT_EQ(7, OperationState());
}

// Before either method builds anything, every source the disc holds under
// another name and every source left out is told to the host (its text in
// the event) and to the log; the burn itself goes on.
class ToldSourcesTest : public BurnJobTest, public ::testing::WithParamInterface<BYTE> {};

TEST_P(ToldSourcesTest, RenamedAndLeftOutSourcesAreToldBeforeAnythingIsBuilt) {
  WriteFileBytes(dir_.File("src/Photos/x;1"), "semicolon");
  WriteFileBytes(dir_.File("src/Photos/x_1"), "underscore");
  ASSERT_EQ(0, mkfifo(dir_.File("src/Photos/pipe").c_str(), 0644));
  ASSERT_EQ(0, symlink("..", dir_.File("src/Photos/Sub/up").c_str()));
  std::vector<std::pair<int, std::wstring>> expected = {
      {qvlib::WRITER_EVENT_NAME_CHANGED,
       L"\"" + Src("Photos\\x;1") + L"\" is written to the disc as \"\\Backup\\Photos\\x_11\""},
      {qvlib::WRITER_EVENT_LEFT_OUT, L"\"" + Src("Photos\\pipe") + L"\" is left out: a FIFO"},
      {qvlib::WRITER_EVENT_LEFT_OUT, L"\"" + Src("Photos\\Sub\\up") +
                                         L"\" is left out: a link that loops back to a folder above it"},
  };
  writer_.m_nBurnMethod = GetParam();
  std::vector<std::pair<int, std::wstring>> told;
  events_.hook = [&told](int code, const qvlib::WriterEventInfo& info) {
    if (code < qvlib::WRITER_EVENT_NAME_CHANGED || code > qvlib::WRITER_EVENT_SOURCE_UNREADABLE) {
      return;
    }
    told.push_back({code, std::wstring(reinterpret_cast<const wchar_t*>(info.nCurrent),
                                       static_cast<size_t>(info.nTotal))});
  };
  ASSERT_EQ(S_OK, writer_.Burn(Sources(), BurnDestinations(), L"", L"V"));
  std::sort(told.begin(), told.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, told);
  for (const auto& [code, text] : expected) EXPECT_EQ(1, log_.CountContaining(text)) << code;
  ASSERT_EQ(1u, writer_.writes.size());
}

INSTANTIATE_TEST_SUITE_P(BothMethods, ToldSourcesTest, ::testing::Values(0, 1));

// A source that cannot be read (a file without read permission, a folder
// that cannot be listed) fails the burn by either method before anything is
// built or written, naming it (the disc would not hold what was asked for).
// Root reads everything, so as root the burn runs in a child that has become
// an unprivileged user. Through Burn: DoBurn outside a burn is refused by
// the writer's state with the very same code, which proves nothing.
TEST_F(BurnJobTest, AnUnreadableSourceFailsTheBurnBeforeTheDiscIsTouched) {
  const std::string cases[] = {"src/Photos/secret", "src/Photos/locked"};
  WriteFileBytes(dir_.File(cases[0]), "locked");
  MakeDirs(dir_.File(cases[1]));
  WriteFileBytes(dir_.File(cases[1] + "/inside"), "unseen");
  for (const std::string& dir : {dir_.path(), log_.Folder()}) {
    if (const std::string why = HandOverToUnprivileged(dir); !why.empty()) {
      GTEST_SKIP() << "no permission denial to meet: " << why;
    }
  }
  for (const std::string& unreadable : cases) {
    ASSERT_EQ(0, chmod(dir_.File(unreadable).c_str(), 0));
    for (BYTE method : {0, 1}) {
      writer_.m_nBurnMethod = method;
      const std::string seen = RunUnprivileged([&] {
        const HRESULT hr = writer_.Burn(Sources(), BurnDestinations(), L"", L"V");
        log_.Close();
        const std::wstring named = L"\"" + dir_.WinPath(unreadable) + L"\" cannot be read";
        return "result " + std::to_string(hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) +
               ", writes " + std::to_string(writer_.writes.size()) + ", image " +
               std::to_string(ImageExists()) + ", named " +
               std::to_string(log_.CountContaining(named) >= 1);
      });
      EXPECT_EQ("result 1, writes 0, image 0, named 1", seen)
          << unreadable << ", method " << int{method};
    }
    chmod(dir_.File(unreadable).c_str(), 0755);
  }
}

}  // namespace
}  // namespace zztest
