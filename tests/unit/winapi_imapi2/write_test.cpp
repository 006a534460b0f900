// Write: the bytes on the medium, the progress reports and their order and
// timing, cancellation from a handler and from another thread, the drive's
// faults, streams that fail, and the medium's state after each ending, also
// as a new process sees it.
#include <imapi2.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <thread>

#include "imapi2_fixture.h"

namespace zzimapi2 {
namespace {

// Drives IDiscFormat2Data::Write against emulated drives and checks three results: the returned
// code, the reports gathered by a sink, and the medium left behind. Tests describe their drives
// first, through Install or a drives file, and then let WritePattern build the recorder, the
// writer and the stream and run the write. Handlers put in sink_->on_update run while Write is
// still on the stack, which is how tests cancel or probe in mid-write. One test starts this
// executable again with the variable below set, so that a second process reads the same medium.
constexpr const char* kChildVariable = "ZZ_IMAPI2_TEST_CHILD";

// Holds the sink and the last writer beyond WritePattern, so a test can inspect the reports, call
// the writer again, or reach the running writer from a handler through format_.
class WriteTest : public Imapi2Test {
 protected:
  // Writes a pattern stream of `size` bytes to drive 0 and returns the
  // result; the sink (IDispatch only) is left in sink_.
  HRESULT WritePattern(uint64_t size, PatternStream** keep = nullptr,
                       bool close = true) {
    ComPtr<IDiscRecorder2> recorder = Recorder();
    format_ = Format(recorder.Get());
    // Without a writer the helper answers E_FAIL, so the caller's comparison fails instead of a
    // null pointer being used.
    if (!format_) return E_FAIL;
    Advise(format_.Get(), sink_);
    format_->put_ForceMediaToBeClosed(close ? VARIANT_TRUE : VARIANT_FALSE);
    // The helper holds its own reference to the new stream and drops it after Write whatever the
    // result, so the failing writes release their streams too.
    auto* stream = new PatternStream(size);
    if (keep) *keep = stream;
    // The hook runs before Write, so fault settings are in place at the first read.
    if (prepare_) prepare_(stream);
    const HRESULT hr = format_->Write(stream);
    stream->Release();
    return hr;
  }

  // Returns the state by value at the moment of the call: a copy taken before a write can be
  // compared with one taken after it.
  optical::MediumInfo MediumOf(size_t index = 0) {
    return optical::Machine::Get().Drives()[index]->Medium();
  }

  // Collapses runs of the same action, so three WRITING_DATA reports followed by FINALIZATION give
  // two entries. Only neighbours are compared; an action that came back later would be listed
  // twice, and a wrong order would show.
  std::vector<IMAPI_FORMAT2_DATA_WRITE_ACTION> Actions() const {
    std::vector<IMAPI_FORMAT2_DATA_WRITE_ACTION> actions;
    for (const Report& r : sink_->reports) {
      if (actions.empty() || actions.back() != r.action) {
        actions.push_back(r.action);
      }
    }
    return actions;
  }

  void SetUp() override {
    Imapi2Test::SetUp();
    sink_ = new DispatchOnlySink();
  }
  // The writer is let go first, then the fixture's own reference to the sink, and the base class
  // clears up last, when neither is held here any more.
  void TearDown() override {
    format_ = nullptr;
    sink_->Release();
    Imapi2Test::TearDown();
  }

  // A raw pointer with one reference owned by the fixture, from SetUp to TearDown.
  DispatchOnlySink* sink_ = nullptr;
  ComPtr<IDiscFormat2Data> format_;
  // Empty unless a test sets it; it then stays in force for later WritePattern calls of the same
  // test.
  std::function<void(PatternStream*)> prepare_;
};

// Run in a process of its own by the test below: a new disc master over the
// same drives file, reporting what it finds on E:.
TEST(WriteChildProcess, ReportsTheMedium) {
  // In an ordinary run the variable is not set and the test skips itself; only the parent test's
  // command line sets it.
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run as a child process only";
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    // The inner block ends before CoUninitialize, so the interface pointers are released while COM
    // is still initialised on this thread.
    ComPtr<IDiscMaster2> master;
    ASSERT_EQ(CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_ALL,
                               IID_IDiscMaster2, master.GetVoidAddressOf()),
              S_OK);
    BSTR id = nullptr;
    ASSERT_EQ(master->get_Item(0, &id), S_OK);
    ComPtr<IDiscRecorder2> recorder;
    ASSERT_EQ(CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_ALL,
                               IID_IDiscRecorder2, recorder.GetVoidAddressOf()),
              S_OK);
    ASSERT_EQ(recorder->InitializeDiscRecorder(id), S_OK);
    // get_Item hands over a string that the caller must free; it is not needed once the recorder
    // is initialised.
    SysFreeString(id);
    ComPtr<IDiscFormat2Data> format;
    ASSERT_EQ(CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_ALL,
                               IID_IDiscFormat2Data, format.GetVoidAddressOf()),
              S_OK);
    ASSERT_EQ(format->put_Recorder(recorder.Get()), S_OK);
    IMAPI_FORMAT2_DATA_MEDIA_STATE state;
    ASSERT_EQ(format->get_CurrentMediaStatus(&state), S_OK);
    VARIANT_BOOL blank;
    ASSERT_EQ(format->get_MediaPhysicallyBlank(&blank), S_OK);
    // This line is the answer to the parent process, which searches the output for its exact text.
    // A change of wording here must be made there too.
    printf("medium state 0x%x blank %d\n", static_cast<unsigned>(state),
           blank == VARIANT_TRUE ? 1 : 0);
  }
  CoUninitialize();
}

// Uses a real source file and a drives file instead of Install, because the child process can be
// told of a file by its path but cannot see this process's memory.
TEST_F(WriteTest, FiftyMegabytesToABlankDvdRInOrderAndSeenClosedLater) {
  constexpr uint64_t kSize = 50u << 20;
  zztest::WriteFileBytes(dir_.File("source.bin"), Pattern(kSize));
  zztest::WriteFileBytes(dir_.File("drives.ini"), "[E]\nmedium = 0x11\n");
  // Set before the first recorder is asked for, so that the drives come from this file.
  setenv(optical::kDrivesEnvironmentVariable, dir_.File("drives.ini").c_str(),
         1);

  ComPtr<IDiscRecorder2> recorder = Recorder();
  ASSERT_TRUE(recorder);
  ComPtr<IDiscFormat2Data> format = Format(recorder.Get());
  Advise(format.Get(), sink_);
  ASSERT_EQ(format->put_ForceMediaToBeClosed(VARIANT_TRUE), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(SHCreateStreamOnFileEx(dir_.WinPath("source.bin").c_str(),
                                   STGM_READ | STGM_SHARE_DENY_NONE,
                                   FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                                   stream.GetAddressOf()),
            S_OK);
  ASSERT_EQ(format->Write(stream.Get()), S_OK);

  EXPECT_EQ(sink_->malformed, 0);
  // The full list is compared, so a missing, extra or misplaced phase fails the test.
  EXPECT_EQ(Actions(),
            std::vector<IMAPI_FORMAT2_DATA_WRITE_ACTION>(
                {IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA,
                 IMAPI_FORMAT2_DATA_WRITE_ACTION_INITIALIZING_HARDWARE,
                 IMAPI_FORMAT2_DATA_WRITE_ACTION_CALIBRATING_POWER,
                 IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA,
                 IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION,
                 IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED}));
  // Writing reports: never backwards, never more than 1 % apart, the last
  // one at 100 %.
  const LONG sectors = static_cast<LONG>(kSize / 2048);
  // -1 means that no writing report has come yet; the first one has no predecessor to measure the
  // step from.
  LONG last = -1;
  for (const Report& r : sink_->reports) {
    if (r.action != IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA) continue;
    EXPECT_EQ(r.start_lba, 0);
    EXPECT_EQ(r.sector_count, sectors);
    EXPECT_GE(r.last_written_lba, last);
    if (last >= 0) {
      EXPECT_LE(r.last_written_lba - last, sectors / 100);
    }
    last = r.last_written_lba;
  }
  // The final value is 25,600, not 25,599: the field ends at the number of sectors written, not at
  // the index of the last one.
  EXPECT_EQ(last, sectors);

  // Only the first kSize bytes are compared, which leaves the image free to be longer than the
  // source.
  EXPECT_EQ(zztest::ReadFileBytes(dir_.File("E.iso")).substr(0, kSize),
            zztest::ReadFileBytes(dir_.File("source.bin")));
  EXPECT_EQ(MediumOf().state, optical::MediumState::kClosed);

  // /proc/self/exe is this test program itself, and the filter picks the one test that prints the
  // medium's state. The drives variable is passed on by name so that both processes use the same
  // file.
  zztest::ProcessResult child = zztest::RunProcess(
      {"/proc/self/exe", "--gtest_filter=WriteChildProcess.ReportsTheMedium"},
      {std::string(kChildVariable) + "=1",
       std::string(optical::kDrivesEnvironmentVariable) + "=" +
           dir_.File("drives.ini")});
  EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
  // The state comes from a fresh process, so it must have been stored with the medium and not just
  // kept in the writer's memory.
  EXPECT_NE(child.out.find("medium state 0x4000 blank 0"), std::string::npos)
      << child.out;
}

TEST_F(WriteTest, AThrottledWriteReportsAtLeastOncePerSecondWithItsTimes) {
  optical::DriveDescription slow = Dvd();
  // At 100 sectors a second the 1000 sectors below take 10 seconds of virtual time, which the last
  // check of elapsed relies on.
  slow.speed = 100;  // sectors per second of the virtual clock
  Install({slow});
  ASSERT_EQ(WritePattern(1000 * 2048), S_OK);
  // Zero stands for no writing report so far, so the gap is measured from the second one on.
  winapi::clock::Ticks previous = 0;
  bool saw_estimate = false;
  for (const Report& r : sink_->reports) {
    if (r.action != IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA) continue;
    if (previous != 0) {
      EXPECT_LE(r.at - previous, winapi::clock::kTicksPerSecond);
    }
    previous = r.at;
    EXPECT_EQ(r.total, r.elapsed + r.remaining);
    // Half way, 500 sectors are left at 100 a second, so 5 seconds must remain. The flag makes the
    // test fail if no report falls on sector 500, where this check would otherwise be passed over
    // in silence.
    if (r.last_written_lba == 500) {
      EXPECT_EQ(r.remaining, 5);
      saw_estimate = true;
    }
  }
  EXPECT_TRUE(saw_estimate);
  EXPECT_GE(sink_->reports.back().elapsed, 10);
}

TEST_F(WriteTest, AnUnalignedStreamEndsInAPaddedSector) {
  Install({Dvd()});
  // 13,288 bytes: six full sectors and 1000 bytes of a seventh. Seven sectors hold 14,336 bytes,
  // so 1048 zero bytes must follow the data.
  constexpr uint64_t kSize = 6 * 2048 + 1000;
  ASSERT_EQ(WritePattern(kSize), S_OK);
  EXPECT_EQ(MediumOf().used, 7u);
  const std::string image = zztest::ReadFileBytes(dir_.File("E.iso"));
  // Stops the test on a short image, since substr throws when its start lies past the end.
  ASSERT_GE(image.size(), 7u * 2048);
  EXPECT_EQ(image.substr(0, kSize), Pattern(kSize));
  EXPECT_EQ(image.substr(kSize, 7 * 2048 - kSize),
            std::string(7 * 2048 - kSize, '\0'));
  EXPECT_EQ(sink_->reports.back().action,
            IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED);
}

// Fixes the order of the checks: the null stream is found before the missing recorder, and the
// missing recorder before the missing client name. Each step mends one fault and expects the next.
TEST_F(WriteTest, ChecksBeforeWriting) {
  Install({Dvd()});
  // Created directly and not through Format, so that it starts with neither recorder nor client
  // name.
  ComPtr<IDiscFormat2Data> bare;
  ASSERT_EQ(CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_ALL,
                             IID_IDiscFormat2Data, bare.GetVoidAddressOf()),
            S_OK);
  auto* stream = new PatternStream(4096);
  EXPECT_EQ(bare->Write(nullptr), E_POINTER);
  EXPECT_EQ(bare->Write(stream), E_IMAPI_RECORDER_REQUIRED);
  ComPtr<IDiscRecorder2> recorder = Recorder();
  ASSERT_EQ(bare->put_Recorder(recorder.Get()), S_OK);
  EXPECT_EQ(bare->Write(stream), E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID);
  stream->Release();
  // A stream of zero bytes is refused even by a writer that is fully set up.
  auto* empty = new PatternStream(0);
  EXPECT_EQ(Format(recorder.Get())->Write(empty),
            E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED);
  empty->Release();
  EXPECT_EQ(MediumOf().state, optical::MediumState::kBlank);
}

// Each refusal of the drive, with its code, and a medium left as it was.
TEST_F(WriteTest, TheDrivesRefusalsComeWithTheirCodes) {
  // describe alters a fresh default drive, and size is the stream's length in bytes. In the "too
  // small" case 11 sectors are offered to a capacity of 10, the smallest excess there is.
  struct Case {
    const char* what;
    std::function<void(optical::DriveDescription*)> describe;
    uint64_t size;
    HRESULT expected;
  } cases[] = {
      {"no medium",
       [](optical::DriveDescription* d) { d->medium = optical::kProfileNone; },
       4096, E_IMAPI_RECORDER_MEDIA_NO_MEDIA},
      {"too small",
       [](optical::DriveDescription* d) { d->capacity = 10; }, 11 * 2048,
       E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA},
      {"written DVD-R",
       [](optical::DriveDescription* d) {
         d->state = optical::MediumState::kAppendable;
         d->image.clear();
       },
       4096, E_IMAPI_DF2DATA_MEDIA_NOT_BLANK},
      {"written DVD+RW without overwrite",
       [](optical::DriveDescription* d) {
         d->medium = 0x1A;
         d->state = optical::MediumState::kClosed;
         d->image.clear();
       },
       4096, E_IMAPI_DF2DATA_MEDIA_NOT_BLANK},
      {"pressed DVD",
       [](optical::DriveDescription* d) { d->medium = 0x10; }, 4096,
       E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    optical::DriveDescription e = Dvd();
    c.describe(&e);
    Install({e});
    const optical::MediumInfo before = MediumOf();
    // The sink serves the whole loop, so the reports of the case before are dropped.
    sink_->reports.clear();
    EXPECT_EQ(WritePattern(c.size), c.expected);
    EXPECT_EQ(MediumOf().state, before.state);
    EXPECT_EQ(MediumOf().used, before.used);
    // A refused write may report validation or nothing at all; a later phase would mean that the
    // drive had been touched.
    for (const Report& r : sink_->reports) {
      EXPECT_EQ(r.action, IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA);
    }
    // Removes this case's drive, so that the next one is again drive 0, where MediumOf looks.
    optical::Machine::Get().Clear();
  }
}

TEST_F(WriteTest, ARewritableMediumIsOverwrittenWhenForced) {
  optical::DriveDescription rw = Dvd();
  rw.medium = 0x1A;
  Install({rw});
  ASSERT_EQ(WritePattern(8 * 2048), S_OK);
  // Blank, it was formatted first; written, it is not formatted again.
  EXPECT_EQ(Actions()[1], IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA);
  // From here on the list covers only the refused and the forced write, and neither may format.
  sink_->reports.clear();
  auto* refused = new PatternStream(4 * 2048);
  EXPECT_EQ(format_->Write(refused), E_IMAPI_DF2DATA_MEDIA_NOT_BLANK);
  refused->Release();
  ASSERT_EQ(format_->put_ForceOverwrite(VARIANT_TRUE), S_OK);
  auto* stream = new PatternStream(4 * 2048);
  EXPECT_EQ(format_->Write(stream), S_OK);
  stream->Release();
  // 4 and not 8: the overwrite sets the used size anew instead of keeping the longer first write.
  EXPECT_EQ(MediumOf().used, 4u);
  for (const Report& r : sink_->reports) {
    EXPECT_NE(r.action, IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA);
  }
}

TEST_F(WriteTest, WithoutForceMediaToBeClosedTheMediumStaysAppendable) {
  Install({Dvd()});
  ASSERT_EQ(WritePattern(4096, nullptr, /*close=*/false), S_OK);
  EXPECT_EQ(MediumOf().state, optical::MediumState::kAppendable);
}

TEST_F(WriteTest, ABusyDriveAnswersBecomingReadyUntilItIsReady) {
  optical::DriveDescription busy = Dvd();
  // The first two writes are turned away and the third goes through, with the same writer and
  // stream. Making the writer and reading MediumOf() in between must not use up one of the two
  // answers.
  busy.busy = 2;
  Install({busy});
  ComPtr<IDiscFormat2Data> format = Format(Recorder().Get());
  auto* stream = new PatternStream(4096);
  EXPECT_EQ(format->Write(stream), E_IMAPI_RECORDER_MEDIA_BECOMING_READY);
  EXPECT_EQ(format->Write(stream), E_IMAPI_RECORDER_MEDIA_BECOMING_READY);
  EXPECT_EQ(MediumOf().state, optical::MediumState::kBlank);
  EXPECT_EQ(format->Write(stream), S_OK);
  stream->Release();
}

TEST_F(WriteTest, AFailureAtASectorLosesStreamingAndKeepsWhatWasWritten) {
  optical::DriveDescription failing = Dvd();
  // The bounds below allow from 1 to 300 sectors, so the test does not depend on how many sectors
  // the writer sends at a time.
  failing.fail_at = 300;
  Install({failing});
  EXPECT_EQ(WritePattern(1000 * 2048), E_IMAPI_LOSS_OF_STREAMING);
  const optical::MediumInfo medium = MediumOf();
  EXPECT_EQ(medium.state, optical::MediumState::kAppendable);
  EXPECT_GT(medium.used, 0u);
  EXPECT_LE(medium.used, 300u);
  EXPECT_NE(Actions().back(), IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED);
}

TEST_F(WriteTest, AStreamThatFailsEndsTheWriteWithItsFailure) {
  Install({Dvd()});
  const HRESULT kReadFault = STG_E_READFAULT;
  // The stream's own code must come out of Write unchanged, while the sectors written before the
  // fault stay on the medium.
  prepare_ = [&](PatternStream* s) {
    s->fail_at = 600 * 2048;
    s->failure = kReadFault;
  };
  EXPECT_EQ(WritePattern(1000 * 2048), kReadFault);
  EXPECT_EQ(MediumOf().state, optical::MediumState::kAppendable);
  EXPECT_LE(MediumOf().used, 600u);
  EXPECT_GT(MediumOf().used, 0u);

  optical::Machine::Get().Clear();
  Install({Dvd(L'F')});
  // Replaces the first hook. This stream falls one sector short without an error of its own, so
  // Write has no code to pass on and answers loss of streaming.
  prepare_ = [](PatternStream* s) { s->short_by = 2048; };
  EXPECT_EQ(WritePattern(100 * 2048), E_IMAPI_LOSS_OF_STREAMING);
  EXPECT_NE(MediumOf().state, optical::MediumState::kClosed);
}

TEST_F(WriteTest, CancelFromAHandlerStopsAtTheNextBlock) {
  Install({Dvd()});
  int cancels = 0;
  sink_->on_update = [&](const Report& r, IDispatch* writer) {
    if (r.action != IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA ||
        r.last_written_lba < 300) {
      return;
    }
    ComPtr<IDiscFormat2Data> format;
    // The handler is given the writer as IDispatch only and must ask for the interface that has
    // CancelWrite. A failed ASSERT here leaves the handler, not the test.
    ASSERT_EQ(writer->QueryInterface(IID_IDiscFormat2Data,
                                     format.GetVoidAddressOf()),
              S_OK);
    EXPECT_EQ(format->CancelWrite(), S_OK);
    ++cancels;
  };
  EXPECT_EQ(WritePattern(1000 * 2048), E_IMAPI_REQUEST_CANCELLED);
  EXPECT_EQ(cancels, 1);  // no report after the block it came in
  const optical::MediumInfo medium = MediumOf();
  EXPECT_EQ(medium.state, optical::MediumState::kAppendable);
  // The used size equals the last reported position, so no sector was written after the report in
  // which the cancel came.
  EXPECT_EQ(medium.used, static_cast<uint64_t>(
                             sink_->reports.back().last_written_lba));
  // Once Write has returned there is nothing left to cancel, and the call says so.
  EXPECT_EQ(format_->CancelWrite(), E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS);
}

TEST_F(WriteTest, CancelAfterTheLastBlockLeavesTheDiscUnclosed) {
  Install({Dvd()});
  sink_->on_update = [&](const Report& r, IDispatch*) {
    // Matches the report that has all 100 sectors written, before finalization. WritePattern asked
    // for a closed disc, so an appendable one shows that the cancel stopped the closing and kept
    // the data.
    if (r.action == IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA &&
        r.last_written_lba == r.sector_count) {
      format_->CancelWrite();
    }
  };
  EXPECT_EQ(WritePattern(100 * 2048), E_IMAPI_REQUEST_CANCELLED);
  EXPECT_EQ(MediumOf().state, optical::MediumState::kAppendable);
  EXPECT_EQ(MediumOf().used, 100u);
}

TEST_F(WriteTest, CancelFromAnotherThreadStopsAThrottledWrite) {
  optical::DriveDescription slow = Dvd();
  // 20,000 sectors at 50 a second would take 400 virtual seconds, which leaves the other thread
  // ample time to cancel.
  slow.speed = 50;
  Install({slow});
  // The canceller waits, on the virtual clock, until the write has begun.
  std::atomic<bool> writing{false};
  sink_->on_update = [&](const Report& r, IDispatch*) {
    if (r.action == IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA) {
      // The flag is set before the waiters are woken; in the other order the canceller could look,
      // find it false and go back to waiting.
      writing = true;
      winapi::clock::NotifyWaiters();
    }
  };
  // Done by hand and not through WritePattern, because the canceller needs the writer before Write
  // starts.
  ComPtr<IDiscRecorder2> recorder = Recorder();
  format_ = Format(recorder.Get());
  Advise(format_.Get(), sink_);
  IDiscFormat2Data* format = format_.Get();
  std::thread canceller([&] {
    winapi::clock::WaitFor([&] { return writing.load(); }, UINT64_MAX);
    EXPECT_EQ(format->CancelWrite(), S_OK);
  });
  auto* stream = new PatternStream(20000 * 2048);
  EXPECT_EQ(format->Write(stream), E_IMAPI_REQUEST_CANCELLED);
  stream->Release();
  // Joined before the test ends, since the thread uses local variables by reference and the writer
  // through a plain pointer.
  canceller.join();
  EXPECT_LT(MediumOf().used, 20000u);
  EXPECT_NE(MediumOf().state, optical::MediumState::kClosed);
}

TEST_F(WriteTest, SettingsAndTheTrayAreRefusedWhileWriting) {
  Install({Dvd()});
  // A second recorder object on the same drive, made before the write, to try the tray from
  // outside the writer.
  ComPtr<IDiscRecorder2> other = Recorder();
  std::vector<HRESULT> answers;
  sink_->on_update = [&](const Report& r, IDispatch*) {
    // Acts on the first writing report only, so the three answers are collected once.
    if (r.action != IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA ||
        !answers.empty()) {
      return;
    }
    answers.push_back(format_->put_ForceOverwrite(VARIANT_TRUE));
    auto* again = new PatternStream(2048);
    answers.push_back(format_->Write(again));
    again->Release();
    answers.push_back(other->EjectMedia());
  };
  // The outer write must still succeed: the refused calls leave it undisturbed.
  ASSERT_EQ(WritePattern(200 * 2048), S_OK);
  EXPECT_EQ(answers, std::vector<HRESULT>({E_IMAPI_DF2DATA_WRITE_IN_PROGRESS,
                                           E_IMAPI_DF2DATA_WRITE_IN_PROGRESS,
                                           E_IMAPI_RECORDER_MEDIA_BUSY}));
  // The tray is free again.
  EXPECT_EQ(other->EjectMedia(), S_OK);
}

// Another writer object of this process on the same drive, during a write:
// refused with the answer for a drive in another client's exclusive use,
// before it writes anything, while the writer's own queries still work.
TEST_F(WriteTest, AnotherWriterObjectIsRefusedWhileOneWrites) {
  Install({Dvd()});
  ComPtr<IDiscFormat2Data> other = Format(Recorder().Get());
  ASSERT_TRUE(other);
  std::vector<HRESULT> answers;
  sink_->on_update = [&](const Report& r, IDispatch*) {
    if (r.action != IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA || !answers.empty()) return;
    IMAPI_FORMAT2_DATA_MEDIA_STATE state;
    answers.push_back(other->get_CurrentMediaStatus(&state));
    VARIANT_BOOL blank;
    answers.push_back(other->get_MediaPhysicallyBlank(&blank));
    auto* again = new PatternStream(2048);
    answers.push_back(other->Write(again));
    again->Release();
    // The busy writer's own query comes last and must pass at the very moment when the other
    // object is locked out.
    answers.push_back(format_->get_CurrentMediaStatus(&state));
  };
  ASSERT_EQ(WritePattern(200 * 2048), S_OK);
  EXPECT_EQ(answers, std::vector<HRESULT>({E_IMAPI_RECORDER_LOCKED, E_IMAPI_RECORDER_LOCKED,
                                           E_IMAPI_RECORDER_LOCKED, S_OK}));
  // Exactly the 200 sectors of the first write, so the refused one-sector stream added nothing.
  EXPECT_EQ(200u, MediumOf().used);
  IMAPI_FORMAT2_DATA_MEDIA_STATE after;
  // The lock ends with the write; the same object is answered again without being set up anew.
  EXPECT_EQ(S_OK, other->get_CurrentMediaStatus(&after));
}

}  // namespace
}  // namespace zzimapi2
