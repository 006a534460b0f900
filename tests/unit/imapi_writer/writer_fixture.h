// What the IMAPI2 writer tests share: the virtual clock, emulated drives,
// a manager that has detected them, a callback that records every event,
// and the process log.
#ifndef ZARAZOD_TESTS_UNIT_IMAPI_WRITER_WRITER_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_IMAPI_WRITER_WRITER_FIXTURE_H_

#include <gtest/gtest.h>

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

namespace zzwriter {

namespace optical = winapi::optical;
using zztest::RecordingCallBack;

class WriterTest : public zztest::WriterTestBase {
 protected:
  WriterTest() : WriterTestBase(1700000000) {}
};

}  // namespace zzwriter

#endif  // ZARAZOD_TESTS_UNIT_IMAPI_WRITER_WRITER_FIXTURE_H_
