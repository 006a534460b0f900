// What the on-the-fly tests share: the virtual clock, a COM apartment,
// emulated drives behind a manager that has detected them, a callback that
// records every event, the process log, a small source tree, and images
// (streams or burned media) read back as listings.
#ifndef ZARAZOD_TESTS_UNIT_IMAPI_ONTHEFLY_ONTHEFLY_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_IMAPI_ONTHEFLY_ONTHEFLY_FIXTURE_H_

#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>
#include <string>
#include <vector>

#include <winapi/clock.h>
#include <winapi/optical/machine.h>

#include "core/qvimapimanager.h"
#include "imapi/qvimapiwriter.h"
#include "process_log.h"
#include "test_support.h"
#include "writer_test_base.h"

namespace zzonthefly {

namespace optical = winapi::optical;
using zztest::RecordingCallBack;

// Every entry of an image's Joliet tree, depth first: "dir/" for a
// directory, "path=bytes" for a file; empty with a failure recorded when
// the image cannot be read.
std::vector<std::string> Listing(const std::string& image_path);
// The Joliet volume name of an image.
std::string VolumeName(const std::string& image_path);
// Reads `stream` to its end into `path`; the first failing Read's result.
HRESULT DumpStream(IStream* stream, const std::string& path);

class OnTheFlyTest : public zztest::WriterTestBase {
 protected:
  OnTheFlyTest() : WriterTestBase(1766059200) {}
  void SetUp() override;
  void TearDown() override;

  // The source tree below dir_/Data:
  //   report.txt  "report"
  //   Photos/a.jpg "A", Photos/sub/b.jpg "B"
  //   Music/m.mp3 "M"
  void MakeSources();
  std::wstring Win(const std::string& relative) const { return dir_.WinPath(relative); }

  bool com_ = false;
};

}  // namespace zzonthefly

#endif  // ZARAZOD_TESTS_UNIT_IMAPI_ONTHEFLY_ONTHEFLY_FIXTURE_H_
