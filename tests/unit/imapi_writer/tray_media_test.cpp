// The tray, the lock, the cancel mark, and what the medium is.
#include "fakes.h"
#include "imapi/qvprofiles.h"
#include "writer_fixture.h"

namespace zzwriter {
namespace {

using qvlib::CQVIMAPIWriter;
using qvlib::QVMediaInfo;

// A lock does not stop EjectTray, but it stops CloseTray, which still returns S_OK and leaves a
// warning as its last log line. A caller cannot tell from the result whether the tray moved.
TEST_F(WriterTest, EjectIgnoresTheLockWhileCloseKeepsALockedTrayOpen) {
  Detect({Drive()});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  auto drive = DriveAt(L'E');

  EXPECT_EQ(S_OK, writer->Lock());
  EXPECT_EQ(1, writer->m_bLocked);
  EXPECT_FALSE(drive->mcn_enabled());
  EXPECT_EQ(S_OK, writer->EjectTray());
  EXPECT_TRUE(drive->tray_open());
  // Drops the lines logged so far, so that the count of three below covers CloseTray alone.
  log_.TakeNew();
  EXPECT_EQ(S_OK, writer->CloseTray());
  EXPECT_TRUE(drive->tray_open());
  std::vector<std::wstring> lines = log_.TakeNew();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(L"Warning: Tray Locked already", lines[2]);

  EXPECT_EQ(S_OK, writer->UnLock());
  EXPECT_EQ(0, writer->m_bLocked);
  EXPECT_TRUE(drive->mcn_enabled());
  EXPECT_EQ(S_OK, writer->CloseTray());
  EXPECT_FALSE(drive->tray_open());
  EXPECT_EQ(1, log_.Count(L"Info:    LoadTray end"));
}

TEST_F(WriterTest, CloseLeavesATrayThatCannotLoadForTheUser) {
  optical::DriveDescription slot = Drive();
  slot.can_load = false;
  Detect({slot});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  ASSERT_EQ(S_OK, writer->EjectTray());
  log_.TakeNew();
  // S_OK does not mean a closed tray here either: a drive with can_load false stays open, and the
  // same end line is logged.
  EXPECT_EQ(S_OK, writer->CloseTray());
  EXPECT_TRUE(DriveAt(L'E')->tray_open());
  EXPECT_EQ(1, log_.Count(L"Info:    LoadTray end"));
}

TEST_F(WriterTest, LockFlagFollowsTheCallsEvenWithoutARecorder) {
  Detect({Drive()});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  const DWORD cookie = writer->m_dwDiscRecorder;
  // Swaps in a cookie with no recorder behind it, so the calls below fail on the lookup. Lock and
  // UnLock still change m_bLocked, which therefore records the last request and not the state of
  // the drive. The real cookie goes back at the end.
  writer->m_dwDiscRecorder = 0xBAD;  // not in the table
  EXPECT_LT(writer->Lock(), 0);
  EXPECT_EQ(1, writer->m_bLocked);
  EXPECT_LT(writer->UnLock(), 0);
  EXPECT_EQ(0, writer->m_bLocked);
  EXPECT_EQ(2, log_.Count(L"Warning: pDiscRecorder is NULL"));
  EXPECT_LT(writer->EjectTray(), 0);
  EXPECT_LT(writer->CloseTray(), 0);
  QVMediaInfo info = {7, 7};
  EXPECT_LT(writer->DoGetMediaInfo(&info), 0);
  // Without a recorder the record is cleared to zero, unlike the empty drive further down, where
  // DoGetMediaInfo leaves it as it was.
  EXPECT_EQ(0u, info.dwMediaType);
  EXPECT_EQ(0, info.nMediaStatus);
  writer->m_dwDiscRecorder = cookie;
}

TEST_F(WriterTest, CancelBeforeAnyWriteOnlyAnswers) {
  Detect({Drive()});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  EXPECT_EQ(S_OK, writer->UserCancel());
  // No write has started, so there is no progress sink to mark and the call has nothing to cancel.
  EXPECT_EQ(nullptr, writer->m_pProgEvent);
  EXPECT_TRUE(callback_.events.empty());
  EXPECT_GE(log_.CountContaining(L"qvlib::CQVIMAPIWriter::DoUserCancel"), 1);
}

struct MediaCase {
  const char* what;
  optical::Profile medium;
  optical::MediumState state;
  DWORD type;
  LONG status;
};

TEST_F(WriterTest, MediaInfoReadsTypeAndStatusOfTheLoadedMedium) {
  const MediaCase cases[] = {
      {"blank cd-r", optical::kProfileCdRecordable, optical::MediumState::kBlank,
       0x6, 1},
      {"written dvd+rw", optical::kProfileDvdPlusRw,
       optical::MediumState::kClosed, 0x51, 2},
      {"written dvd-r", optical::kProfileDvdDashRecordable,
       optical::MediumState::kClosed, 0x30, 3},
      {"dvd-rw restricted overwrite has no row",
       optical::kProfileDvdDashRewritable, optical::MediumState::kAppendable, 0,
       2},
  };
  std::vector<optical::DriveDescription> drives;
  wchar_t letter = L'E';
  for (const MediaCase& c : cases) {
    // Each case gets its own drive, lettered from E upward, so one detection serves the whole
    // table and index i matches case, drive and writer.
    optical::DriveDescription drive = Drive(letter++);
    drive.profiles.push_back(optical::kProfileDvdDashRewritable);
    drive.medium = c.medium;
    drive.state = c.state;
    // A written medium needs data: an image without any is a new blank disc.
    if (c.state != optical::MediumState::kBlank) {
      zztest::WriteFileBytes(drive.image, std::string(20 * 2048, 'd'));
    }
    drives.push_back(drive);
  }
  Detect(drives);
  // Stops here on a missing writer, since the loop below indexes the writers by case number.
  ASSERT_EQ(drives.size(), manager_.m_writers.size());
  for (size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    QVMediaInfo info = {0xFF, 0xFF};
    EXPECT_EQ(S_OK, Writer(i)->DoGetMediaInfo(&info));
    EXPECT_EQ(cases[i].type, info.dwMediaType);
    EXPECT_EQ(cases[i].status, info.nMediaStatus);
  }
}

TEST_F(WriterTest, MediaInfoOfAnEmptyDriveFailsAndTheQueryClearsTheRecord) {
  optical::DriveDescription empty = Drive();
  empty.medium = optical::kProfileNone;
  Detect({empty});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  // Nonzero start values tell a record left alone from one set to zero: DoGetMediaInfo leaves 0xFF
  // in place, while GetMediaInfo turns it into 0.
  QVMediaInfo info = {0xFF, 0xFF};
  EXPECT_EQ(E_IMAPI_RECORDER_MEDIA_NO_MEDIA, writer->DoGetMediaInfo(&info));
  EXPECT_EQ(0xFFu, info.dwMediaType);  // the back end leaves it unwritten
  EXPECT_EQ(1, log_.Count(L"Info:    IsCurrentMediaSupported : 0x0"));
  // Through the tray state, a failure clears it.
  writer->m_pTrayState = &qvlib::CQVWriter::TrayCloseLoadedState::ms_instance;
  EXPECT_EQ(E_IMAPI_RECORDER_MEDIA_NO_MEDIA, writer->GetMediaInfo(&info));
  EXPECT_EQ(0u, info.dwMediaType);
  EXPECT_EQ(0, info.nMediaStatus);
}

TEST_F(WriterTest, MediaQueryClosesAnOpenTrayUnlessLocked) {
  Detect({Drive()});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  auto drive = DriveAt(L'E');
  ASSERT_EQ(S_OK, writer->EjectTray());
  QVMediaInfo info = {};
  EXPECT_EQ(S_OK, writer->DoGetMediaInfo(&info));
  EXPECT_FALSE(drive->tray_open());
  // The current profiles were read while the tray still hid the medium.
  EXPECT_EQ(0u, info.dwMediaType);
  EXPECT_EQ(1, info.nMediaStatus);
  EXPECT_EQ(S_OK, writer->DoGetMediaInfo(&info));
  EXPECT_EQ(0x30u, info.dwMediaType);

  ASSERT_EQ(S_OK, writer->Lock());
  ASSERT_EQ(S_OK, writer->EjectTray());
  // EjectTray ignored the lock, but the query's own attempt to close the tray does not, so the
  // medium stays out of reach and the query fails.
  EXPECT_LT(writer->DoGetMediaInfo(&info), 0);
  EXPECT_TRUE(drive->tray_open());
}

TEST(CurrentMediaTypeTest, TheLastCurrentProfileDecides) {
  // This test has no fixture to detect drives first, so it fills the lookup flags itself before
  // the first query.
  qvlib::FillProfileMediaFlags();
  struct Case {
    std::vector<ProfileElement> profiles;
    DWORD type;
  } cases[] = {
      {{}, 0},
      {{{0x11}}, 0x30},
      {{{0x11}, {0x13}}, 0},  // the second one wins even without a row
      {{{0x13}, {0x1A}}, 0x51},
      {{{0x1A}, {0x11, VT_BSTR}}, 0x51},  // an unreadable element is skipped
  };
  for (const Case& c : cases) {
    // Position decides, not the best match: 0x13 then 0x1A gives 0x51 from the last element, while
    // 0x11 then 0x13 gives 0 although 0x11 alone gives 0x30.
    EXPECT_EQ(c.type, qvlib::CurrentMediaType(MakeProfileArray(c.profiles)));
  }
}

}  // namespace
}  // namespace zzwriter
