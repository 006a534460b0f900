// What the writer's public operations tell the host, and the checks they
// make before a state is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_writer.h"

namespace zztest {
namespace {

using qvlib::CQVWriter;
using qvlib::WriterEventInfo;
using PathList = CQVWriter::PathList;

// Every field but pWriter and nStatus is 0.
void ExpectRecord(const WriterEventInfo& info, const CQVWriter* writer,
                  LONG status) {
  EXPECT_EQ(info.pWriter, writer);
  EXPECT_EQ(info.nStatus, status);
  EXPECT_EQ(info.nReserved, 0);
  EXPECT_EQ(info.nCurrent, 0);
  EXPECT_EQ(info.nTotal, 0);
  EXPECT_EQ(info.nRemainingTime, 0);
  EXPECT_EQ(info.nTotalTime, 0);
}

// Routes the events of writer_ to callback_ and provides a small image file that exists on disk.
class WriterEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // BurnISOImage refuses a path without a file before it reaches the back end, so the tests that
    // need to get past that check use this one.
    WriteFileBytes(dir_.File("image.iso"), "iso");
    image_ = dir_.WinPath("image.iso");
    writer_.m_pCallBack = &callback_;
  }

  TempDir dir_;
  std::wstring image_;
  ScriptedWriter writer_;
  RecordingCallBack callback_;
};

TEST_F(WriterEventsTest, ANewWriterStartsIdleWithItsOwnCallBack) {
  // A separate writer is needed because SetUp has already replaced the callback of the fixture's
  // own.
  ScriptedWriter writer;
  EXPECT_EQ(writer.m_bAbort, 0);
  EXPECT_EQ(writer.m_dwCapabilities, 0u);
  EXPECT_TRUE(writer.m_strName.IsEmpty());
  EXPECT_TRUE(writer.m_strTempFolder.IsEmpty());
  EXPECT_EQ(writer.m_cDriveLetter, L'\0');
  EXPECT_EQ(writer.m_nBurnMethod, 0);
  EXPECT_EQ(writer.m_pCallBack, &writer.m_defaultCallBack);
  EXPECT_EQ(writer.m_pTrayState, &CQVWriter::TrayUnknownState::ms_instance);
  EXPECT_EQ(writer.m_pOperationState,
            &CQVWriter::OperationIdleState::ms_instance);
  EXPECT_EQ(writer.m_bDeleteIsoAfterSuccess, 1);
  EXPECT_EQ(writer.m_bCanLoadMedia, 1);
  EXPECT_EQ(writer.m_nReserved, -1);
  EXPECT_EQ(writer.m_nVerifyCount, 0);
  // The built-in callback swallows events and answers 0.
  EXPECT_EQ(writer.Notify(qvlib::WRITER_EVENT_NAME), 0);
  EXPECT_EQ(writer.GetCallBack(), &writer.m_defaultCallBack);
}

// Capabilities accumulate: 0x12 followed by 0x2000000 leaves 0x2000012, and each call sends its
// own event. The records name no writer, so a host cannot tell from them which one changed.
TEST_F(WriterEventsTest, IdentityOperationsStoreAndSendAnEmptyRecord) {
  EXPECT_EQ(writer_.SetName(L"VEND PROD 1.0"), S_OK);
  EXPECT_EQ(writer_.AddCapabilities(0x12), S_OK);
  EXPECT_EQ(writer_.AddCapabilities(0x2000000), S_OK);
  EXPECT_EQ(writer_.SetDriveLetter(L'E'), S_OK);
  EXPECT_EQ(writer_.m_strName.str(), L"VEND PROD 1.0");
  EXPECT_EQ(writer_.m_dwCapabilities, 0x2000012u);
  EXPECT_EQ(writer_.m_cDriveLetter, L'E');
  EXPECT_EQ(callback_.Codes(),
            (std::vector<std::string>{"13/0", "15/0", "15/0", "17/0"}));
  for (const auto& event : callback_.events)
    ExpectRecord(event.info, nullptr, 0);
}

// Notify returns whatever the callback answers, 42 here. GetCallBack is not a silent getter: it
// sends event 35 to the callback before returning it.
TEST_F(WriterEventsTest, NotifyAndGetCallBackNeedACallBack) {
  callback_.answer = 42;
  EXPECT_EQ(writer_.Notify(99), 42);
  EXPECT_EQ(writer_.GetCallBack(), &callback_);
  EXPECT_EQ(callback_.Codes(), (std::vector<std::string>{"99/0", "35/0"}));
  for (const auto& event : callback_.events)
    ExpectRecord(event.info, nullptr, 0);

  writer_.m_pCallBack = nullptr;
  // With no callback there is no answer to pass on, so Notify reports failure. The event count
  // stays at the two sent earlier.
  EXPECT_EQ(writer_.Notify(99), E_FAIL);
  EXPECT_EQ(writer_.GetCallBack(), nullptr);
  EXPECT_EQ(callback_.events.size(), 2u);
}

TEST_F(WriterEventsTest, WrappersSendTheirRecordsAndLogTheirNames) {
  LogCapture log(dir_);
  // The scripted failure makes the image burn send status 6 between its opening 1 and closing 4.
  writer_.Script("DoBurnISOImage", {E_FAIL});
  writer_.OpenTray();
  writer_.IsMediaIn();
  // The refusal by the idle state still sends both the opening and the closing event, so the host
  // sees a complete pair.
  writer_.BuildISOImage({}, {}, L"", L"", image_.c_str());  // refused when idle
  writer_.BurnISOImage(image_.c_str(), true);
  writer_.BurnOnTheFly({}, {}, L"", L"");

  ASSERT_EQ(callback_.Codes(),
            (std::vector<std::string>{"6/0", "10/1", "10/4", "21/1", "21/4",
                                      "24/1", "24/6", "24/4", "25/1", "25/4"}));
  // The tray event names no writer, unlike all the events after it in this sequence, and is
  // therefore checked apart from the loop.
  ExpectRecord(callback_.events[0].info, nullptr, 0);
  for (size_t i = 1; i < callback_.events.size(); ++i) {
    // The status is compared with itself because the code list above has already checked it; the
    // loop is there for the writer pointer and the zero fields.
    ExpectRecord(callback_.events[i].info, &writer_,
                 callback_.events[i].info.nStatus);
  }
  for (const wchar_t* name : {L"OpenTray()", L"IsMediaIn()", L"BuildISOImage()",
                              L"BurnISOImage()", L"BurnOnTheFly()"}) {
    EXPECT_TRUE(log.HasLineEndingWith(name)) << Utf8(name);
  }
}

TEST_F(WriterEventsTest, BurnISOImageChecksItsFileBeforeTheState) {
  struct Case {
    const char* name;
    const wchar_t* path;
    const wchar_t* logged;
  };
  // The cases keep bare pointers into these two strings, so both must outlive the table.
  const std::wstring missing = dir_.WinPath("missing.iso");
  const std::wstring missing_line = L"ISO file doesn't exist: " + missing;
  const Case cases[] = {
      {"null path", nullptr, L"NULL strFileName"},
      {"missing file", missing.c_str(), missing_line.c_str()},
      {"empty path", L"", L"ISO file doesn't exist: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log(dir_);
    ScriptedWriter writer;
    RecordingCallBack callback;
    writer.m_pCallBack = &callback;
    // The flag is set beforehand so that the 0 checked later proves that the operation cleared it,
    // even though it refused the file.
    writer.m_bAbort = 1;
    EXPECT_EQ(writer.BurnISOImage(c.path, true), E_INVALIDARG);
    // The failure status 6 is sent although the back end was never called, just as when the burn
    // itself fails.
    EXPECT_EQ(callback.Codes(),
              (std::vector<std::string>{"24/1", "24/6", "24/4"}));
    EXPECT_EQ(writer.m_pOperationState->m_nId, 0);
    EXPECT_TRUE(writer.calls.empty());
    EXPECT_EQ(writer.m_bAbort, 0);
    EXPECT_TRUE(log.HasLineContaining(c.logged)) << Utf8(c.logged);
  }
}

// When the source is an existing folder, the last part of its destination is removed; otherwise
// only a trailing backslash goes. Thus \A\B\C becomes \A\B for a folder, while \Docs\Old stays as
// it is for a file.
TEST_F(WriterEventsTest, BurnOnTheFlyRewritesTheDestinationsOfFolders) {
  MakeDirs(dir_.File("Pics"));
  WriteFileBytes(dir_.File("a.txt"), "a");
  const std::wstring folder = dir_.WinPath("Pics");
  // A trailing backslash on the source must not stop it from being recognised as a folder.
  const std::wstring folder_slash = folder + L"\\";
  const std::wstring file = dir_.WinPath("a.txt");
  const std::wstring absent = dir_.WinPath("absent");
  struct Case {
    std::wstring source;
    std::wstring destination;
    std::wstring rewritten;
  };
  const Case cases[] = {
      {folder, L"\\Backup\\Photos", L"\\Backup"},
      {folder, L"\\Backup\\Photos\\", L"\\Backup"},
      // A folder of the first level, or the root, lands in the root: an
      // empty destination would be refused by the file-system image.
      {folder, L"\\Photos", L"\\"},
      {folder, L"\\", L"\\"},
      {folder, L"", L"\\"},
      {file, L"\\", L"\\"},
      {folder_slash, L"\\A\\B\\C", L"\\A\\B"},
      {file, L"\\Docs\\", L"\\Docs"},
      {file, L"\\Docs\\Old", L"\\Docs\\Old"},
      {absent, L"\\Docs\\Old", L"\\Docs\\Old"},  // not a folder: kept
  };
  // The three lists grow in step, so one call covers all the cases and each index ties a source to
  // its destination and expected result.
  PathList sources, destinations, rewritten;
  for (const Case& c : cases) {
    sources.push_back(c.source);
    destinations.push_back(c.destination);
    rewritten.push_back(c.rewritten);
  }
  EXPECT_EQ(
      writer_.BurnOnTheFly(sources, destinations, L"C:\\boot.img", L"VOL"),
      S_OK);
  // This has to be an ASSERT, because the lines below index the first call.
  ASSERT_EQ(writer_.Names(), std::vector<std::string>{"DoBurnOnTheFly"});
  EXPECT_EQ(writer_.calls[0].sources, sources);
  EXPECT_EQ(writer_.calls[0].destinations, rewritten);
  EXPECT_EQ(writer_.calls[0].text, L"C:\\boot.img");
  EXPECT_EQ(writer_.calls[0].volume, L"VOL");
}

// The lists are paired by index, so a surplus on either side is refused before the back end is
// called. Each refusal sends the opening and closing events without a status 6, unlike a refused
// image file.
TEST_F(WriterEventsTest, BurnOnTheFlyRefusesUnpairedLists) {
  // Set in advance to show that even a refused call clears an earlier abort request.
  writer_.m_bAbort = 1;
  EXPECT_EQ(writer_.BurnOnTheFly({L"C:\\a", L"C:\\b"}, {L"\\x"}, L"", L""),
            E_INVALIDARG);
  EXPECT_EQ(writer_.BurnOnTheFly({L"C:\\a"}, {L"\\x", L"\\y"}, L"", L""),
            E_INVALIDARG);
  EXPECT_TRUE(writer_.calls.empty());
  EXPECT_EQ(writer_.m_pOperationState->m_nId, 0);
  EXPECT_EQ(writer_.m_bAbort, 0);
  EXPECT_EQ(callback_.Codes(),
            (std::vector<std::string>{"25/1", "25/4", "25/1", "25/4"}));
}

// A host may silence a writer; every sender must then skip its event and
// the operations must behave as they do with a callback.
TEST_F(WriterEventsTest, ANullCallBackSilencesEverySender) {
  // Runs one fixed sequence on the given writer and gathers every answer plus the two final state
  // ids, so that a silent and a heard run can be compared as plain lists.
  auto run = [this](ScriptedWriter& writer) {
    writer.Script("DoIsMediaIn", {E_FAIL});
    // A braced list is evaluated from left to right, so the operations run in the order written.
    // That matters here, since the media check must follow the opening of the tray.
    std::vector<HRESULT> results = {
        writer.SetName(L"n"),
        writer.AddCapabilities(1),
        writer.SetDriveLetter(L'F'),
        writer.OpenTray(),
        writer.IsMediaIn(),
        writer.BuildISOImage({}, {}, L"", L"", L""),
        writer.BurnISOImage(nullptr, true),
        writer.BurnISOImage(image_.c_str(), true),
        writer.BurnOnTheFly({}, {}, L"", L""),
    };
    // The state ids join the answers so that a difference in the final state fails the same
    // comparison.
    results.push_back(writer.m_pTrayState->m_nId);
    results.push_back(writer.m_pOperationState->m_nId);
    return results;
  };
  ScriptedWriter silent;
  silent.m_pCallBack = nullptr;
  ScriptedWriter heard;
  RecordingCallBack callback;
  heard.m_pCallBack = &callback;
  EXPECT_EQ(run(silent), run(heard));
  // Makes the comparison meaningful: the heard writer really did send events that the silent one
  // had to skip.
  EXPECT_FALSE(callback.events.empty());
  // Equal answers are not enough; the back end must also have been asked for the same operations
  // in the same order.
  EXPECT_EQ(silent.Names(), heard.Names());
}

}  // namespace
}  // namespace zztest
