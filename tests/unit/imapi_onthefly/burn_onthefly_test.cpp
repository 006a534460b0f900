// DoBurnOnTheFly on emulated drives: the burned medium read back, the
// drive the data writer does not take, failures of the image build and of
// the write, cancels with and without the abort request, and a source that
// changes while it is being written.
#include <imapi2.h>
#include <imapi2fserror.h>
#include <unistd.h>

#include <memory>

#include <winapi/com_ptr.h>
#include <winapi/optical/real_drives.h>

#include "onthefly_fixture.h"

namespace zzonthefly {
namespace {

using Lines = std::vector<std::string>;
using qvlib::CQVIMAPIWriter;

class BurnOnTheFlyTest : public OnTheFlyTest {
 protected:
  // An override replaces the base set-up, so the base version has to be called explicitly before
  // the sources are made.
  void SetUp() override {
    OnTheFlyTest::SetUp();
    MakeSources();
  }

  // The destinations as the back end receives them.
  HRESULT Burn(CQVIMAPIWriter* writer, const std::vector<std::wstring>& sources,
               const std::vector<std::wstring>& destinations, const wchar_t* volume = L"FLY") {
    // Returns the writer's result unchanged. Sources and destinations are paired by position, so
    // both lists need the same length.
    return writer->DoBurnOnTheFly(sources, destinations, L"", volume);
  }

  // Reads the image behind the emulated drive, so what is checked is what reached the medium and
  // not what the writer reports.
  Lines BurnedListing(const optical::DriveDescription& drive) { return Listing(drive.image); }
};

TEST_F(BurnOnTheFlyTest, FileSetIsBurnedAndTheDiscClosed) {
  const optical::DriveDescription drive = Drive();
  Detect({drive});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);

  // The file goes to the root and the Photos directory below \Backup, which no source provides:
  // the build has to create it. The listing shows both that directory and the whole tree below it.
  EXPECT_EQ(S_OK, Burn(writer, {Win("Data/report.txt"), Win("Data/Photos")}, {L"\\", L"\\Backup"}));
  EXPECT_EQ(optical::MediumState::kClosed, DriveAt(L'E')->Medium().state);
  EXPECT_EQ((Lines{"Backup/", "Backup/Photos/", "Backup/Photos/a.jpg=A", "Backup/Photos/sub/",
                   "Backup/Photos/sub/b.jpg=B", "report.txt=report"}),
            BurnedListing(drive));
  EXPECT_EQ("FLY", VolumeName(drive.image));
  // Success sends no end event of its own, and asks for the callback once.
  EXPECT_EQ((Lines{"35/0"}), callback_.Codes({25, 35}));
  EXPECT_EQ(1, log_.CountContaining(L"Burn End With success"));
  EXPECT_EQ(1, log_.CountContaining(L"Source size:2"));
  EXPECT_EQ(0, log_.CountContaining(L"DisableMcn"));
}

TEST_F(BurnOnTheFlyTest, BusyDriveIsRetriedQuietlyOnceASecond) {
  optical::DriveDescription drive = Drive();
  // Three busy answers at one retry a second mean at least three seconds on the winapi clock. Only
  // the lower bound is checked, as the burn itself takes time too.
  drive.busy = 3;
  Detect({drive});
  const winapi::clock::Ticks start = winapi::clock::Now();
  EXPECT_EQ(S_OK, Burn(Writer(), {Win("Data/report.txt")}, {L"\\"}));
  EXPECT_GE(winapi::clock::Now() - start, 3 * winapi::clock::kTicksPerSecond);
  EXPECT_EQ((Lines{"report.txt=report"}), BurnedListing(drive));
  EXPECT_EQ(0, log_.CountContaining(L"Drive busy"));
}

TEST_F(BurnOnTheFlyTest, RecorderTheDataWriterDoesNotTakeWritesNothing) {
  // A reading-only drive: detection makes no writer for it, so one is made
  // over its recorder directly.
  optical::DriveDescription reader = Drive(L'F');
  // Only read profiles are left, so the drive is listed as a recorder but cannot take a data burn.
  reader.profiles = {optical::kProfileCdRom, optical::kProfileDvdRom};
  reader.medium = optical::kProfileDvdRom;
  Detect({Drive(L'E'), reader});
  // Confirms that the reader got no writer, which is why the steps below build one by hand.
  ASSERT_EQ(1u, manager_.m_writers.size());
  winapi::ComPtr<IDiscMaster2> master;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_ALL, IID_IDiscMaster2,
                                   master.GetVoidAddressOf()));
  BSTR id = nullptr;
  // Items count from zero, so 1 is the second drive, the reader. The returned string belongs to
  // the caller and is freed once the recorder has been initialised with it.
  ASSERT_EQ(S_OK, master->get_Item(1, &id));
  winapi::ComPtr<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_ALL,
                                   IID_IDiscRecorder2, recorder.GetVoidAddressOf()));
  ASSERT_EQ(S_OK, recorder->InitializeDiscRecorder(id));
  SysFreeString(id);
  auto writer = std::make_unique<CQVIMAPIWriter>(&manager_, recorder.Get());
  // Without the callback the check for no end event below would hold for the wrong reason.
  writer->m_pCallBack = &callback_;

  EXPECT_EQ(E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED,
            Burn(writer.get(), {Win("Data/report.txt")}, {L"\\"}));
  EXPECT_EQ(1, log_.CountContaining(L"Recorder not supported"));
  // The refusal comes before the image build: no end event is sent, whereas a failed build or
  // write in the next test sends 25/6.
  EXPECT_TRUE(callback_.Codes({25}).empty());
  EXPECT_EQ(0, log_.CountContaining(L"CreateMediaFileSystem start"));
}

TEST_F(BurnOnTheFlyTest, FailuresBeforeAndDuringTheWrite) {
  zztest::WriteFileBytes(dir_.File("Data/big.bin"), std::string(100 * 2048, 'x'));
  optical::DriveDescription small = Drive(L'F');
  // The file alone fills 100 sectors of 2048 bytes, so its image cannot fit on 20.
  small.capacity = 20;  // sectors
  Detect({Drive(L'E'), small});
  // The writer index and the drive letter must name the same drive: 0 goes with E, 1 with F, in
  // the order given to Detect.
  struct Case {
    const char* what;
    size_t writer;
    wchar_t letter;
    std::vector<std::wstring> sources;
    HRESULT expected;
    const wchar_t* logged;
  } cases[] = {
      {"a missing source", 0, L'E', {Win("Data/absent.txt")},
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"CreateMediaFileSystem Failed"},
      {"a medium too small for the image", 1, L'F', {Win("Data/big.bin")},
       E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA, L"IDiscFormat2Data->Write Failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Events and log lines of the previous case are dropped, or the exact counts below would
    // include them.
    callback_.events.clear();
    log_.TakeNew();
    EXPECT_EQ(c.expected, Burn(Writer(c.writer), c.sources, {L"\\"}));
    EXPECT_EQ((Lines{"25/6"}), callback_.Codes({25}));
    // Both failures leave the medium untouched, so the same disc could still be burned.
    EXPECT_EQ(optical::MediumState::kBlank, DriveAt(c.letter)->Medium().state);
    int found = 0;
    for (const std::wstring& line : log_.TakeNew()) {
      found += line.find(c.logged) != std::wstring::npos;
    }
    EXPECT_EQ(1, found);
  }
}

TEST_F(BurnOnTheFlyTest, ADriveThatFillsUpGivesItsOwnWordsToTheFailureLine) {
  if (!optical::RealDrivesAvailable()) GTEST_SKIP() << "built without the real-drive backend";
  zztest::WriteFileBytes(dir_.File("Data/big.bin"), std::string(600 * 2048, 'x'));
  optical::DriveDescription full = optical::DescribeDrive(L'F', dir_.path());
  // On Linux, writes to /dev/full fail with ENOSPC, which gives a disk-full error without filling
  // a real disk.
  full.device = "stdio:/dev/full";
  // A named object, so it lives until the end of the test and covers the whole burn.
  zztest::SharedDeviceTurn turn("/dev/full");
  Detect({full});
  // The drive's message must arrive in the log line and not on stderr, which has to stay empty.
  testing::internal::CaptureStderr();
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL),
            Burn(Writer(), {Win("Data/big.bin")}, {L"\\"}));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ((Lines{"25/6"}), callback_.Codes({25}));
  // 0x80070070 is HRESULT_FROM_WIN32(ERROR_DISK_FULL), since that error is 112, or 0x70. The same
  // line must also carry the system's own text for the failure.
  const std::vector<std::wstring> failures =
      log_.LinesContaining(L"IDiscFormat2Data->Write Failed- Error:0x80070070");
  ASSERT_EQ(1u, failures.size());
  EXPECT_NE(std::wstring::npos, failures[0].find(L"No space left on device"))
      << zztest::Utf8(failures[0]);
}

TEST_F(BurnOnTheFlyTest, CancelIsAbortedOnlyWithTheAbortRequest) {
  zztest::WriteFileBytes(dir_.File("Data/big.bin"), std::string(400 * 2048, 'x'));
  optical::DriveDescription first = Drive(L'E');
  optical::DriveDescription second = Drive(L'F');
  first.speed = second.speed = 50;
  Detect({first, second});
  for (bool abort : {true, false}) {
    SCOPED_TRACE(abort ? "m_bAbort set" : "m_bAbort not set");
    // Each pass has its own drive and so its own blank medium; the first pass may leave E partly
    // written.
    CQVIMAPIWriter* writer = Writer(abort ? 0 : 1);
    callback_.events.clear();
    log_.TakeNew();
    // Runs from inside Burn, so the cancel arrives while the write is under way. Other events are
    // ignored, as a cancel during the image build would take another path. The abort request is
    // set first so that it is in place when DoUserCancel runs.
    callback_.hook = [&](const RecordingCallBack::Event& event) {
      if (event.code != qvlib::WRITER_EVENT_WRITE_PROGRESS ||
          event.info.nStatus != qvlib::WRITER_PHASE_RUNNING) {
        return;
      }
      if (abort) writer->m_bAbort = 1;
      writer->DoUserCancel();
    };
    EXPECT_EQ(E_IMAPI_REQUEST_CANCELLED, Burn(writer, {Win("Data/big.bin")}, {L"\\"}));
    // The hook holds references to locals of this pass and must be gone before they are.
    callback_.hook = nullptr;
    writer->m_bAbort = 0;
    // The sink's own aborted progress report comes before the end event.
    const Lines codes = callback_.Codes({23, 25});
    // Guards the index below, where size() - 2 would wrap round for a shorter list.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ("23/5", codes[codes.size() - 2]);
    // Burn returns the same code in both passes; only the end event's status and the "User Abort"
    // line tell an abort from a plain cancel.
    EXPECT_EQ(abort ? "25/5" : "25/6", codes.back());
    EXPECT_NE(optical::MediumState::kClosed, DriveAt(abort ? L'E' : L'F')->Medium().state);
    int aborts = 0;
    for (const std::wstring& line : log_.TakeNew()) {
      aborts += line.find(L"User Abort") != std::wstring::npos;
    }
    EXPECT_EQ(abort ? 1 : 0, aborts);
  }
}

TEST_F(BurnOnTheFlyTest, SourceThatShrinksDuringTheWriteFailsIt) {
  zztest::WriteFileBytes(dir_.File("Data/big.bin"), std::string(400 * 2048, 'x'));
  optical::DriveDescription drive = Drive();
  drive.speed = 50;
  Detect({drive});
  CQVIMAPIWriter* writer = Writer();
  bool shrunk = false;
  // Acts once, at the first write progress: the image has then been laid out for 819200 bytes of
  // big.bin, and the file is cut to 9.
  callback_.hook = [&](const RecordingCallBack::Event& event) {
    if (shrunk || event.code != qvlib::WRITER_EVENT_WRITE_PROGRESS) return;
    shrunk = true;
    zztest::WriteFileBytes(dir_.File("Data/big.bin"), "short now");
  };
  EXPECT_EQ(IMAPI_E_DATA_STREAM_INCONSISTENCY, Burn(writer, {Win("Data/big.bin")}, {L"\\"}));
  callback_.hook = nullptr;
  // Tells a burn that failed for this reason from one in which the hook never ran.
  EXPECT_TRUE(shrunk);
  EXPECT_EQ((Lines{"25/6"}), callback_.Codes({25}));
  // Never a finished disc whose directory promises bytes it does not hold.
  EXPECT_NE(optical::MediumState::kClosed, DriveAt(L'E')->Medium().state);
}

}  // namespace
}  // namespace zzonthefly
