// What the on-the-fly tests share: the virtual clock, a COM apartment,
// emulated drives behind a manager that has detected them, a callback that
// records every event, the process log, a small source tree, and images
// (streams or burned media) read back as listings.
#ifndef ZARAZOD_TESTS_UNIT_IMAPI_ONTHEFLY_ONTHEFLY_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_IMAPI_ONTHEFLY_ONTHEFLY_FIXTURE_H_

#include <gtest/gtest.h>

#include <objbase.h>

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

namespace zzonthefly {

namespace optical = winapi::optical;

class RecordingCallBack : public qvlib::CQVWriterCallBack {
 public:
  int OnEvent(int nEvent, qvlib::WriterEventInfo* pInfo) override;
  // "code/status" of the events with these codes.
  std::vector<std::string> Codes(const std::vector<int>& only) const;

  struct Event {
    int code;
    qvlib::WriterEventInfo info;
  };
  std::vector<Event> events;
  std::function<void(const Event&)> hook;
};

// Every entry of an image's Joliet tree, depth first: "dir/" for a
// directory, "path=bytes" for a file; empty with a failure recorded when
// the image cannot be read.
std::vector<std::string> Listing(const std::string& image_path);
// The Joliet volume name of an image.
std::string VolumeName(const std::string& image_path);
// Reads `stream` to its end into `path`; the first failing Read's result.
HRESULT DumpStream(IStream* stream, const std::string& path);

class OnTheFlyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The source tree below dir_/Data:
  //   report.txt  "report"
  //   Photos/a.jpg "A", Photos/sub/b.jpg "B"
  //   Music/m.mp3 "M"
  void MakeSources();
  std::wstring Win(const std::string& relative) const { return dir_.WinPath(relative); }

  // A drive at `letter` with a blank DVD-R whose image is in dir_.
  optical::DriveDescription Drive(wchar_t letter = L'E') const;
  void Detect(const std::vector<optical::DriveDescription>& drives);
  qvlib::CQVIMAPIWriter* Writer(size_t index = 0);
  std::shared_ptr<optical::Drive> DriveAt(wchar_t letter) const;

  zztest::TempDir dir_;
  zztest::ProcessLogCapture log_;
  qvlib::CQVIMAPIManager manager_;
  RecordingCallBack callback_;
  bool com_ = false;
};

}  // namespace zzonthefly

#endif  // ZARAZOD_TESTS_UNIT_IMAPI_ONTHEFLY_ONTHEFLY_FIXTURE_H_
