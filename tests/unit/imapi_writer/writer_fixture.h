// What the IMAPI2 writer tests share: the virtual clock, emulated drives,
// a manager that has detected them, a callback that records every event,
// and the process log.
#ifndef ZARAZOD_TESTS_UNIT_IMAPI_WRITER_WRITER_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_IMAPI_WRITER_WRITER_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <winapi/clock.h>
#include <winapi/optical/machine.h>

#include "core/qvimapimanager.h"
#include "imapi/qvimapiwriter.h"
#include "process_log.h"
#include "test_support.h"

namespace zzwriter {

namespace optical = winapi::optical;

// Keeps every event as "code/status" and its record; runs `hook` (when
// set) after recording, so a test can act in the middle of an operation.
class RecordingCallBack : public qvlib::CQVWriterCallBack {
 public:
  int OnEvent(int nEvent, qvlib::WriterEventInfo* pInfo) override;
  // "code/status" of the events, optionally only of these codes.
  std::vector<std::string> Codes(const std::vector<int>& only = {}) const;

  struct Event {
    int code;
    qvlib::WriterEventInfo info;
  };
  std::vector<Event> events;
  std::function<void(const Event&)> hook;
};

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A drive at `letter` with a blank DVD-R whose image is in dir_.
  optical::DriveDescription Drive(wchar_t letter = L'E') const;
  // Installs the drives, creates the manager and detects its writers.
  void Detect(const std::vector<optical::DriveDescription>& drives);
  // The detected writer at `index`, with the recording callback installed.
  qvlib::CQVIMAPIWriter* Writer(size_t index = 0);
  std::shared_ptr<optical::Drive> DriveAt(wchar_t letter) const;
  winapi::clock::Ticks Elapsed() const;

  zztest::TempDir dir_;
  zztest::ProcessLogCapture log_;
  qvlib::CQVIMAPIManager manager_;
  RecordingCallBack callback_;
  winapi::clock::Ticks start_ = 0;
};

}  // namespace zzwriter

#endif  // ZARAZOD_TESTS_UNIT_IMAPI_WRITER_WRITER_FIXTURE_H_
