// libburn's pseudo-drives behind the recorder and the data writer: listing
// and identity, a write byte for byte with its reports in order, cancel,
// a device that fills up, a drive another writer holds, and the system's
// own drives where there are any.
#include <imapi2.h>
#include <winioctl.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include <winapi/memory_stream.h>
#include <winapi/optical/devices.h>
#include <winapi/optical/real_drives.h>

#include "imapi2_fixture.h"

namespace zzimapi2 {
namespace {

// Pattern bytes with a primary volume descriptor at sector 16, which is
// what tells a medium written in place from a blank one.
std::string VolumeBytes(uint64_t size) {
  // The size must be at least 16 * 2048 + 84 bytes: the descriptor fields below are written in
  // place with no length check. The smallest size used here is 40 sectors.
  std::string bytes = Pattern(size);
  const uint64_t sectors = (size + 2047) / 2048;
  char* pvd = &bytes[16 * 2048];
  pvd[0] = 1;
  memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  // The volume's length in sectors, low byte first. 3 MiB + 100 bytes rounds up to 1537 sectors,
  // 0x601, so the four bytes are 01 06 00 00.
  for (int i = 0; i < 4; ++i) pvd[80 + i] = static_cast<char>(sectors >> (8 * i));
  return bytes;
}

// Tests share one sink and one format slot. The drive under test sits at index 1, behind the
// emulated E. Write fills format_ and the sink collects the reports, so a test writes first and
// then looks at both.
class PseudoDriveTest : public Imapi2Test {
 protected:
  void SetUp() override {
    Imapi2Test::SetUp();
    // The skip returns before sink_ is made. TearDown still runs after a skip, which is why it
    // checks sink_ for null.
    if (!optical::RealDrivesAvailable()) {
      GTEST_SKIP() << "built without the real-drive backend";
    }
    image_ = dir_.File("g.iso");
    Bind(L'G', "stdio:" + image_);
    sink_ = new DispatchOnlySink();
  }
  void TearDown() override {
    // The format object was advised of sink_, so it is let go first, while the fixture still holds
    // its own reference to the sink.
    format_ = nullptr;
    if (sink_ != nullptr) sink_->Release();
    Imapi2Test::TearDown();
  }

  // Drive E emulated, `letter` bound to `address`.
  void Bind(wchar_t letter, const std::string& address) {
    optical::DriveDescription bound = optical::DescribeDrive(letter, dir_.path());
    bound.device = address;
    // The order matters: Write and the listing test reach the bound drive by index 1.
    Install({Dvd(L'E'), bound});
  }

  // Writes `bytes` to the bound drive (index 1) through a new format object
  // that sink_ listens to.
  HRESULT Write(const std::string& bytes, bool overwrite = false) {
    ComPtr<IDiscRecorder2> recorder = Recorder(1);
    // A new object for each call, kept in the member rather than a local: the handlers call
    // format_->CancelWrite() while Write below is still running, and tests query it afterwards.
    // Reports from earlier calls stay in sink_ unless the test clears them.
    format_ = Format(recorder.Get());
    if (!format_) return E_FAIL;
    Advise(format_.Get(), sink_);
    format_->put_ForceOverwrite(overwrite ? VARIANT_TRUE : VARIANT_FALSE);
    ComPtr<IStream> stream;
    if (FAILED(winapi::CreateMemoryStream(bytes.data(), bytes.size(),
                                          stream.GetAddressOf()))) {
      return E_FAIL;
    }
    return format_->Write(stream.Get());
  }

  // Folds runs of the same action into one entry, so the number of progress reports does not
  // matter: V, W, W, W, C gives V, W, C. An action that comes back after another one is listed
  // again, so a wrong order still shows.
  std::vector<IMAPI_FORMAT2_DATA_WRITE_ACTION> Actions() const {
    std::vector<IMAPI_FORMAT2_DATA_WRITE_ACTION> actions;
    for (const Report& r : sink_->reports) {
      if (actions.empty() || actions.back() != r.action) actions.push_back(r.action);
    }
    return actions;
  }

  std::string image_;
  DispatchOnlySink* sink_ = nullptr;
  ComPtr<IDiscFormat2Data> format_;
};

TEST_F(PseudoDriveTest, IsListedBesideEmulatedDrivesWithItsIdentityAndBlankMedium) {
  ComPtr<IDiscMaster2> master = Master();
  LONG count = 0;
  ASSERT_EQ(S_OK, master->get_Count(&count));
  // Asserted, since everything below addresses the second drive by index.
  ASSERT_EQ(2, count);
  BSTR id = nullptr;
  ASSERT_EQ(S_OK, master->get_Item(1, &id));
  EXPECT_EQ(L"\\\\?\\zarazod#libburn#stdio:" + zztest::Widen(image_) + L"#G",
            Take(id));

  ComPtr<IDiscRecorder2> recorder = Recorder(1);
  ASSERT_TRUE(recorder);
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, recorder->get_VendorId(&text));
  EXPECT_EQ(L"YOYODYNE", Take(text));
  ASSERT_EQ(S_OK, recorder->get_ProductId(&text));
  EXPECT_EQ(L"WARP DRIVE", Take(text));
  ASSERT_EQ(S_OK, recorder->get_VolumeName(&text));
  EXPECT_EQ(L"G:\\", Take(text));
  SAFEARRAY* profiles = nullptr;
  ASSERT_EQ(S_OK, recorder->get_CurrentProfiles(&profiles));
  // A drive backed by a plain file presents itself as rewritable BD, and the physical media type
  // further down has to agree with this profile.
  EXPECT_EQ(std::vector<LONG>{IMAPI_PROFILE_TYPE_BD_REWRITABLE}, Longs(profiles));

  ComPtr<IDiscFormat2Data> format = Format(recorder.Get());
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(S_OK, format->IsCurrentMediaSupported(recorder.Get(), &flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  ASSERT_EQ(S_OK, format->get_MediaPhysicallyBlank(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  IMAPI_MEDIA_PHYSICAL_TYPE type = IMAPI_MEDIA_TYPE_UNKNOWN;
  ASSERT_EQ(S_OK, format->get_CurrentPhysicalMediaType(&type));
  EXPECT_EQ(IMAPI_MEDIA_TYPE_BDRE, type);
  LONG free_sectors = 0;
  ASSERT_EQ(S_OK, format->get_FreeSectorsOnMedia(&free_sectors));
  EXPECT_GT(free_sectors, 0);
  // Listing opened nothing: the file appears only when something is written.
  EXPECT_NE(0, access(image_.c_str(), F_OK));

  // The letter is the drive's: a device that is ready, a blank medium's
  // empty root.
  HANDLE device = CreateFileW(L"\\\\.\\G:", GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, device);
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(device, IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0,
                              nullptr, 0, &returned, nullptr));
  CloseHandle(device);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(L"G:\\*", &found);
  // An empty root and a missing medium both fail here; the error code is what tells them apart, so
  // it is read before any other call can change it.
  ASSERT_EQ(INVALID_HANDLE_VALUE, find);
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(PseudoDriveTest, AWriteLandsByteForByteInOrderAndLeavesTheMediumWritten) {
  // 100 bytes past a sector boundary, so the last sector is only partly filled by the stream.
  const std::string bytes = VolumeBytes(3 * 1024 * 1024 + 100);
  ASSERT_EQ(S_OK, Write(bytes));
  std::string padded = bytes;
  // The medium takes whole sectors: 3145828 bytes become 1537 * 2048 = 3147776, the last 1948 of
  // them zero.
  padded.resize((bytes.size() + 2047) / 2048 * 2048, '\0');
  EXPECT_TRUE(zztest::ReadFileBytes(image_) == padded);

  using A = IMAPI_FORMAT2_DATA_WRITE_ACTION;
  EXPECT_EQ(Actions(), (std::vector<A>{
                           IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA,
                           IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA,
                           IMAPI_FORMAT2_DATA_WRITE_ACTION_INITIALIZING_HARDWARE,
                           IMAPI_FORMAT2_DATA_WRITE_ACTION_CALIBRATING_POWER,
                           IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA,
                           IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION,
                           IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED}));
  // Starts below zero so that a first report of 0 passes. Equal neighbours are allowed, a step
  // back is not.
  LONG last = -1;
  for (const Report& r : sink_->reports) {
    if (r.action != IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA) continue;
    EXPECT_GE(r.last_written_lba, last);
    last = r.last_written_lba;
  }
  // The final figure is the count of sectors, 1537, and not the index of the last one, 1536.
  EXPECT_EQ(static_cast<LONG>(padded.size() / 2048), last);

  VARIANT_BOOL blank = VARIANT_TRUE;
  // Asked of the same object that did the write, so its answer has to follow the medium's new
  // state.
  ASSERT_EQ(S_OK, format_->get_MediaPhysicallyBlank(&blank));
  EXPECT_EQ(VARIANT_FALSE, blank);
  // Written in place again only when asked to.
  EXPECT_EQ(E_IMAPI_DF2DATA_MEDIA_NOT_BLANK, Write(VolumeBytes(40 * 2048)));
  EXPECT_EQ(S_OK, Write(VolumeBytes(40 * 2048), true));
}

TEST_F(PseudoDriveTest, CancelFromAHandlerOrAnotherThreadStopsTheWriteAndFreesTheDrive) {
  for (bool other_thread : {false, true}) {
    SCOPED_TRACE(other_thread ? "another thread" : "the handler");
    // The first round ends with a complete write whose finalization report would otherwise fail
    // the check in the second round.
    sink_->reports.clear();
    sink_->on_update = [&](const Report& r, IDispatch*) {
      // Waits until some sectors are reported written, so the cancel lands in the middle of the
      // data and not before it.
      if (r.action != IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA ||
          r.last_written_lba == 0) {
        return;
      }
      if (other_thread) {
        // The handler blocks in join until CancelWrite returns. A CancelWrite that waited for the
        // handler or for the write to end would hang here.
        std::thread([&] { EXPECT_EQ(S_OK, format_->CancelWrite()); }).join();
      } else {
        EXPECT_EQ(S_OK, format_->CancelWrite());
      }
    };
    // Overwriting is allowed because the second round finds the medium already written by the
    // first.
    EXPECT_EQ(E_IMAPI_REQUEST_CANCELLED, Write(VolumeBytes(4 << 20), true));
    for (const Report& r : sink_->reports) {
      EXPECT_NE(IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION, r.action);
    }
    // The handler would cancel the next write as well, and it refers to the loop's own variable.
    // The short write after it shows that the cancelled one let go of the drive.
    sink_->on_update = nullptr;
    EXPECT_EQ(S_OK, Write(VolumeBytes(64 * 2048), true));
  }
}

// The thread's error object as a caller of Write takes it: its
// description, or "(none)".
std::wstring TakenDescription() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the object and clears the thread's slot, so a second call in a row
  // finds nothing. An empty slot answers S_FALSE, hence the comparison with S_OK.
  if (GetErrorInfo(0, &info) != S_OK) return L"(none)";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::wstring description = text != nullptr ? text : L"";
  SysFreeString(text);
  info->Release();
  return description;
}

TEST_F(PseudoDriveTest, ADeviceThatFillsUpEndsTheWriteAsDiskFullAndStaysUsable) {
  zztest::SharedDeviceTurn turn("/dev/full");
  Bind(L'H', "stdio:/dev/full");
  // The second attempt shows that the first failure released the drive. It passes no overwrite
  // flag, so the device must still count as blank.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The library's messages must reach the caller through the error object and not be printed to
    // the process's stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), Write(VolumeBytes(1 << 20)));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    for (const Report& r : sink_->reports) {
      EXPECT_NE(IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED, r.action);
    }
    // libburn's own words for it reach the caller, once.
    const std::wstring words = TakenDescription();
    EXPECT_NE(std::wstring::npos, words.find(L"No space left on device")) << std::string(words.begin(), words.end());
    EXPECT_EQ(L"(none)", TakenDescription());
  }
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(S_OK, format_.As(IID_ISupportErrorInfo, &support));
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IDiscFormat2Data));
  // Error objects are promised for the data writer's interface only; S_FALSE is the plain "no" of
  // this call.
  EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));
}

TEST_F(PseudoDriveTest, AFailureWithoutTheDrivesWordsLeavesNoEarlierWords) {
  ComPtr<ICreateErrorInfo> made;
  ASSERT_EQ(S_OK, CreateErrorInfo(made.GetAddressOf()));
  made->SetDescription(const_cast<LPOLESTR>(L"an earlier failure"));
  ComPtr<IErrorInfo> earlier;
  ASSERT_EQ(S_OK, made.As(IID_IErrorInfo, &earlier));
  // Plants a stale description on this thread. Write has to clear it, or the caller would take it
  // for the reason of the cancel.
  SetErrorInfo(0, earlier.Get());
  // A cancel is the writer's own doing: the drive has nothing to say.
  sink_->on_update = [this](const Report&, IDispatch*) { format_->CancelWrite(); };
  EXPECT_EQ(E_IMAPI_REQUEST_CANCELLED, Write(VolumeBytes(1 << 20)));
  EXPECT_EQ(L"(none)", TakenDescription());
}

TEST_F(PseudoDriveTest, ADriveAnotherWriterHoldsAnswersLocked) {
  // Nothing has been written yet, so the file is created here, empty, to have something to lock.
  const int held = open(image_.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  // flock locks belong to the open file description, so this one conflicts with another open of
  // the file even within the same process.
  ASSERT_EQ(0, flock(held, LOCK_EX));
  EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, Write(VolumeBytes(64 * 2048)));
  // Closing the only descriptor drops the lock. The next write succeeds without the overwrite
  // flag, so the refused one left the medium blank.
  close(held);
  EXPECT_EQ(S_OK, Write(VolumeBytes(64 * 2048)));
}

TEST_F(Imapi2Test, TheSystemsOpticalDrivesAreListed) {
  if (!optical::RealDrivesAvailable()) {
    GTEST_SKIP() << "built without the real-drive backend";
  }
  const std::vector<std::string> found = optical::FindRealDrives();
  if (found.empty()) GTEST_SKIP() << "no /dev/sr* on this machine";
  unsetenv("ZARAZOD_FIND_DRIVES");
  ComPtr<IDiscMaster2> master = Master();
  LONG count = 0;
  ASSERT_EQ(S_OK, master->get_Count(&count));
  // Asserted because the loop uses the same index for the listed drives and for found.
  ASSERT_EQ(static_cast<LONG>(found.size()), count);
  for (LONG i = 0; i < count; ++i) {
    BSTR id = nullptr;
    ASSERT_EQ(S_OK, master->get_Item(i, &id));
    EXPECT_NE(std::wstring::npos,
              Take(id).find(L"libburn#" + zztest::Widen(found[i])));
  }
}

}  // namespace
}  // namespace zzimapi2
