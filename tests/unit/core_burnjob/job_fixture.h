// A writer on drive E holding a blank DVD-R, a small source tree, a
// temporary folder for the image, the process log captured and the clock
// virtual.
//
//   src/Photos/a.jpg, src/Photos/Sub/b.jpg, src/note.txt
#ifndef ZARAZOD_TESTS_UNIT_CORE_BURNJOB_JOB_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_CORE_BURNJOB_JOB_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <winapi/clock.h>
#include <winapi/optical/drive.h>
#include <winapi/optical/machine.h>

#include "job_writer.h"
#include "process_log.h"
#include "test_support.h"

namespace zztest {

class BurnJobTest : public ::testing::Test {
 protected:
  using PathList = qvlib::CQVWriter::PathList;

  void SetUp() override {
    winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(1704447012));
    MakeDirs(dir_.File("src/Photos/Sub"));
    MakeDirs(dir_.File("tmp"));
    WriteFileBytes(dir_.File("src/Photos/a.jpg"), "jpeg bytes of a");
    WriteFileBytes(dir_.File("src/Photos/Sub/b.jpg"), std::string(5000, 'b'));
    WriteFileBytes(dir_.File("src/note.txt"), "a note");
    winapi::optical::DrivesFileError error;
    ASSERT_TRUE(winapi::optical::Machine::Get().Install(
        {BlankDisc(L'E', dir_.File("E.iso"))}, &error));
    writer_.m_pCallBack = &events_;
    writer_.m_strTempFolder = dir_.WinPath("tmp").c_str();
  }
  void TearDown() override {
    winapi::optical::Machine::Get().Clear();
    winapi::clock::UseRealTime();
  }

  std::wstring Src(const std::string& relative) const {
    return dir_.WinPath("src/" + relative);
  }
  std::wstring ImagePath() const { return dir_.WinPath("tmp/Image.iso"); }
  bool ImageExists() const { return FileExists(dir_.File("tmp/Image.iso")); }
  std::shared_ptr<winapi::optical::Drive> Drive() const {
    return winapi::optical::Machine::Get().FindByLetter(L'E');
  }
  LONG OperationState() const { return writer_.m_pOperationState->m_nId; }

  // The photos folder takes its own place, \Backup\Photos, through the
  // image; the note goes into \Backup.
  PathList Sources() const { return {Src("Photos"), Src("note.txt")}; }
  PathList BurnDestinations() const { return {L"\\Backup\\Photos", L"\\Backup"}; }
  // The verifier is given the disc folders that hold each source.
  PathList VerifyDestinations() const { return {L"\\Backup", L"\\Backup"}; }

  TempDir dir_;
  ProcessLogCapture log_;
  JobWriter writer_{L'E'};
  EventLog events_{&writer_};
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_CORE_BURNJOB_JOB_FIXTURE_H_
