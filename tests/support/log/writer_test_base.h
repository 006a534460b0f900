// What the writer tests share: a fixture with the virtual clock, emulated
// drives behind a manager that has detected them, a callback that records
// every event, and the process log.
#ifndef ZARAZOD_TESTS_SUPPORT_WRITER_TEST_BASE_H_
#define ZARAZOD_TESTS_SUPPORT_WRITER_TEST_BASE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include <winapi/clock.h>
#include <winapi/optical/machine.h>

#include "core/qvimapimanager.h"
#include "imapi/qvimapiwriter.h"
#include "process_log.h"
#include "recording_callback.h"
#include "test_support.h"

namespace zztest {

// Time stands still at `start_unix_seconds` until a test moves it; no
// drives file is read, and the machine is empty until Detect.
class WriterTestBase : public ::testing::Test {
 protected:
  explicit WriterTestBase(int64_t start_unix_seconds)
      : start_unix_seconds_(start_unix_seconds) {}

  void SetUp() override {
    winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(start_unix_seconds_));
    start_ = winapi::clock::Now();
    unsetenv(winapi::optical::kDrivesEnvironmentVariable);
    winapi::optical::Machine::Get().Clear();
  }
  void TearDown() override {
    manager_.Release();
    winapi::optical::Machine::Get().Clear();
    winapi::clock::UseRealTime();
  }

  // A drive at `letter` with a blank DVD-R whose image is in dir_.
  winapi::optical::DriveDescription Drive(wchar_t letter = L'E') const {
    winapi::optical::DriveDescription drive =
        winapi::optical::DescribeDrive(letter, dir_.path());
    drive.medium = winapi::optical::kProfileDvdDashRecordable;
    return drive;
  }
  // Installs the drives, creates the manager and detects its writers.
  void Detect(const std::vector<winapi::optical::DriveDescription>& drives) {
    winapi::optical::DrivesFileError error;
    ASSERT_TRUE(winapi::optical::Machine::Get().Install(drives, &error))
        << Utf8(error.message);
    ASSERT_EQ(S_OK, manager_.CreateManager());
    ASSERT_EQ(S_OK, manager_.Create());
  }
  // The detected writer at `index`, with the recording callback installed.
  qvlib::CQVIMAPIWriter* Writer(size_t index = 0) {
    if (index >= manager_.m_writers.size()) {
      ADD_FAILURE() << "no writer " << index;
      return nullptr;
    }
    auto* writer = static_cast<qvlib::CQVIMAPIWriter*>(manager_.m_writers[index]);
    writer->m_pCallBack = &callback_;
    return writer;
  }
  std::shared_ptr<winapi::optical::Drive> DriveAt(wchar_t letter) const {
    return winapi::optical::Machine::Get().FindByLetter(letter);
  }
  // Virtual time since SetUp.
  winapi::clock::Ticks Elapsed() const { return winapi::clock::Now() - start_; }

  TempDir dir_;
  ProcessLogCapture log_;
  qvlib::CQVIMAPIManager manager_;
  RecordingCallBack callback_;
  winapi::clock::Ticks start_ = 0;  // Elapsed counts from here

 private:
  const int64_t start_unix_seconds_;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_SUPPORT_WRITER_TEST_BASE_H_
