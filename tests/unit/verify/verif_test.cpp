// The verifier against discs burned by the image builder and read back by
// drive letter from an emulated drive.
#include <gtest/gtest.h>
#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../winapi_medium_files/medium_fixture.h"
#include "iso/qviso.h"
#include "process_log.h"
#include "test_support.h"
#include "verify/qvverif.h"

namespace {

using qvlib::CQVVerif;
using qvlib::VERIF_EVENT_BEGIN;
using qvlib::VERIF_EVENT_END;
using qvlib::VERIF_EVENT_FILE_ERROR;
using qvlib::VERIF_EVENT_FILE_OK;
using Paths = std::vector<std::wstring>;

struct Event {
  int event;
  std::wstring path;  // "" for null
  int value;
  bool operator==(const Event& o) const {
    return event == o.event && path == o.path && value == o.value;
  }
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << e.event << "/" << zztest::Utf8(e.path) << "/" << e.value;
}

// Records every event; answers 1 to all unless told otherwise.
struct Recorder {
  std::vector<Event> events;
  std::function<int(int event, const std::wstring& path)> answer;

  static int CALLBACK Callback(int event, const wchar_t* path, int value, void* context) {
    auto* self = static_cast<Recorder*>(context);
    const std::wstring text = path ? path : L"";
    self->events.push_back({event, text, value});
    return self->answer ? self->answer(event, text) : 1;
  }
  int Count(int event) const {
    int n = 0;
    for (const Event& e : events) n += e.event == event;
    return n;
  }
  std::vector<Event> Errors() const {
    std::vector<Event> errors;
    for (const Event& e : events) {
      if (e.event == VERIF_EVENT_FILE_ERROR) errors.push_back(e);
    }
    return errors;
  }
};

// Lines "CRC <target> <source>" (after the level prefix).
int CrcLines(const zztest::ProcessLogCapture& log) {
  int n = 0;
  for (const std::wstring& line : log.Lines()) {
    const size_t at = line.find(L"CRC ");
    n += at != std::wstring::npos && line.find(L"FAILED") == std::wstring::npos;
  }
  return n;
}

// Sources on disk:
//   Photos/p1.jpg (over 1 MiB), Photos/p2.jpg, Photos/Sub/p3.jpg, Photos/.hidden,
//   Photos/System Volume Information/x.txt, a.txt, empty.txt
// burned so that Photos lands in \Backup\Photos, a.txt in \Backup and
// empty.txt in the root.
class VerifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zztest::MakeDirs(dir_.File("src/Photos/Sub"));
    zztest::MakeDirs(dir_.File("src/Photos/System Volume Information"));
    // Large enough that its copy on the disc is read beside it, on a thread
    // of its own; the others are read in line.
    zztest::WriteFileBytes(dir_.File("src/Photos/p1.jpg"), std::string((1 << 20) + 40000, 'x'));
    zztest::WriteFileBytes(dir_.File("src/Photos/p2.jpg"), "second picture");
    zztest::WriteFileBytes(dir_.File("src/Photos/Sub/p3.jpg"), std::string(16384, '3'));
    zztest::WriteFileBytes(dir_.File("src/Photos/.hidden"), "hidden");
    zztest::WriteFileBytes(dir_.File("src/Photos/System Volume Information/x.txt"), "sv");
    zztest::WriteFileBytes(dir_.File("src/a.txt"), "abc");
    zztest::WriteFileBytes(dir_.File("src/empty.txt"), "");
    photos_ = dir_.WinPath("src/Photos");
    a_ = dir_.WinPath("src/a.txt");
    empty_ = dir_.WinPath("src/empty.txt");
    image_ = dir_.File("E.iso");
    Burn({{photos_, L"\\Backup\\Photos"}, {a_, L"\\Backup"}, {empty_, L"\\"}});
  }

  void Burn(const qviso::QVIsoPathPairs& pairs) {
    qviso::IQVIso* builder = qviso::CreateIsoBuilder(1, nullptr, nullptr);
    ASSERT_NE(nullptr, builder);
    for (const auto& pair : pairs) ASSERT_EQ(S_OK, builder->AddPath(pair.first, pair.second));
    ASSERT_EQ(S_OK, builder->RegisterVolumeName(L"VERIFY"));
    ASSERT_EQ(S_OK, builder->BuildIso(zztest::ToWindowsPath(image_), L""));
    builder->Release();
  }

  HRESULT Verify(Recorder* recorder, const Paths& sources, const Paths& destinations,
                 wchar_t letter = L'E') {
    CQVVerif verif;
    return verif.VerifyBurning(letter, &Recorder::Callback, recorder, sources, destinations);
  }

  // The standard pairs: 6 files counted, 5 checked.
  HRESULT VerifyAll(Recorder* recorder) {
    return Verify(recorder, {photos_, a_, empty_}, {L"\\Backup", L"\\Backup", L"\\"});
  }

  // Changes one byte of a file's data on the medium.
  void Scratch(const std::string& path_on_disc) {
    std::string bytes = zztest::ReadFileBytes(image_);
    const size_t at = size_t{mediumtest::ExtentOf(image_, path_on_disc)} * 2048 + 1;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    zztest::WriteFileBytes(image_, bytes);
  }

  zztest::TempDir dir_;
  std::wstring photos_, a_, empty_;
  std::string image_;
};

TEST_F(VerifTest, GoodMediumVerifies) {
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  zztest::ProcessLogCapture log;
  Recorder recorder;
  EXPECT_EQ(S_OK, VerifyAll(&recorder));
  // System Volume Information is counted but not checked.
  std::vector<Event> expected = {{VERIF_EVENT_BEGIN, L"", 7}};
  ASSERT_EQ(8u, recorder.events.size());
  EXPECT_EQ(expected[0], recorder.events.front());
  EXPECT_EQ((Event{VERIF_EVENT_END, L"", 7}), recorder.events.back());
  // Each checked file is named by its source, so the host can say which.
  std::set<std::wstring> checked;
  for (size_t i = 1; i + 1 < recorder.events.size(); ++i) {
    EXPECT_EQ(VERIF_EVENT_FILE_OK, recorder.events[i].event);
    EXPECT_EQ(7, recorder.events[i].value);
    checked.insert(recorder.events[i].path);
  }
  EXPECT_EQ(6u, checked.size());
  EXPECT_EQ(1u, checked.count(photos_ + L"\\Sub\\p3.jpg"));
  EXPECT_EQ(1u, checked.count(a_));
  EXPECT_EQ(1, log.CountContaining(L"Verifying \"" + photos_ + L"\\Sub\\p3.jpg\" against "
                         L"\"E:\\Backup\\Photos\\Sub\\p3.jpg\""));
  EXPECT_EQ(1, log.CountContaining(L"Verifying \"" + a_ + L"\" against \"E:\\Backup\\a.txt\""));
  EXPECT_EQ(1, log.CountContaining(L"Verifying \"" + empty_ + L"\" against \"E:\\empty.txt\""));
  EXPECT_EQ(0, log.CountContaining(L"System Volume Information"));
  EXPECT_EQ(0, log.CountContaining(L"ERROR"));
}

TEST_F(VerifTest, ChangedByteOnTheMedium) {
  Scratch("/Backup/Photos/p1.jpg");
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  const std::wstring p1 = photos_ + L"\\p1.jpg";
  for (int answer : {1, 0}) {
    zztest::ProcessLogCapture log;
    Recorder recorder;
    recorder.answer = [&](int event, const std::wstring&) {
      return event == VERIF_EVENT_FILE_ERROR ? answer : 1;
    };
    EXPECT_EQ(answer == 1 ? E_FAIL : S_OK, VerifyAll(&recorder)) << answer;
    EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_FILE_ERROR, p1, 0}}), recorder.Errors());
    EXPECT_EQ(1, CrcLines(log)) << "one \"CRC %x %x\" line";
    EXPECT_EQ(1, log.CountContaining(L"CQVVerif::CheckFileCRC(FDesc *pFDesc) ERROR CRC FAILED Send file " +
                           p1 + L" to KPX"));
    EXPECT_EQ(answer, log.CountContaining(L"CRC FAILED target file=E:\\Backup\\Photos\\p1.jpg"));
    EXPECT_EQ(answer, log.CountContaining(L"CheckDirCRC FAILED pNode FullPath = " + p1));
    EXPECT_EQ(answer == 1 ? 0 : 1, recorder.Count(VERIF_EVENT_END));
  }
}

TEST_F(VerifTest, MissingTargetAndMissingSource) {
  // Added after the burn: on disk, not on the disc.
  zztest::WriteFileBytes(dir_.File("src/Photos/late.txt"), "late");
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  const std::wstring gone = dir_.WinPath("src/gone.txt");
  for (int answer : {1, 0}) {
    zztest::ProcessLogCapture log;
    Recorder recorder;
    recorder.answer = [&](int event, const std::wstring&) {
      return event == VERIF_EVENT_FILE_ERROR ? answer : 1;
    };
    const HRESULT hr = Verify(&recorder, {photos_, gone, a_},
                              {L"\\Backup", L"\\Backup", L"\\Backup"});
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(8, recorder.events[0].value);  // the missing source counts as 1
    if (answer == 1) {
      EXPECT_EQ(E_FAIL, hr);
      EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_FILE_ERROR,
                                     L"E:\\Backup\\Photos\\late.txt", 1}}),
                recorder.Errors());
      EXPECT_EQ(1, log.CountContaining(L"ERROR target file E:\\Backup\\Photos\\late.txt "
                                       L"not exist (source file = "));
    } else {
      EXPECT_EQ(S_OK, hr);
      EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_FILE_ERROR, L"E:\\Backup\\Photos\\late.txt", 1},
                                    {VERIF_EVENT_FILE_ERROR, gone, 1}}),
                recorder.Errors());
      EXPECT_EQ(5, recorder.Count(VERIF_EVENT_FILE_OK));
      EXPECT_EQ(1, recorder.Count(VERIF_EVENT_END));
    }
  }
  // A missing source that fails the verification ends it at once.
  Recorder strict;
  strict.answer = [](int, const std::wstring&) { return 1; };
  EXPECT_EQ(E_FAIL, Verify(&strict, {gone, a_}, {L"\\", L"\\Backup"}));
  EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_BEGIN, L"", 2}, {VERIF_EVENT_FILE_ERROR, gone, 1}}),
            strict.events);
}

TEST_F(VerifTest, RefusedArgumentsSendNothing) {
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  struct Case {
    wchar_t letter;
    Paths sources, destinations;
    const wchar_t* line;
  } cases[] = {
      {0, {a_}, {L"\\"}, L"CQVVerif::VerifyBurningVec(...) Target drive letter invalid !"},
      {L'E', {a_, a_}, {L"\\"},
       L"CQVVerif::VerifyBurning SourceFilesList.size()=2 != DestinationFilesList.size()=1"},
      {L'E', {}, {L"\\"},
       L"CQVVerif::VerifyBurning SourceFilesList.size()=0 != DestinationFilesList.size()=1"},
      {L'E', {}, {}, L"CQVVerif::VerifyBurning SourceFilesList.size()=0"},
  };
  for (const Case& c : cases) {
    zztest::ProcessLogCapture log;
    Recorder recorder;
    EXPECT_EQ(E_INVALIDARG, Verify(&recorder, c.sources, c.destinations, c.letter));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(1, log.CountContaining(c.line)) << zztest::Utf8(c.line);
    EXPECT_EQ(0, log.CountContaining(L"Verifying"));
  }
}

TEST_F(VerifTest, NoCallbackReadsNothing) {
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  zztest::ProcessLogCapture log;
  CQVVerif verif;
  EXPECT_EQ(E_ABORT, verif.VerifyBurning(L'E', nullptr, nullptr, {photos_}, {L"\\Backup"}));
  EXPECT_EQ(5, verif.m_total);
  EXPECT_EQ(0, log.CountContaining(L"Verifying"));
}

// A 0 answer to a begin, matching-file or end event aborts.
TEST_F(VerifTest, ZeroAnswersAbort) {
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  for (int stop : {VERIF_EVENT_BEGIN, VERIF_EVENT_FILE_OK, VERIF_EVENT_END}) {
    Recorder recorder;
    recorder.answer = [&](int event, const std::wstring&) { return event == stop ? 0 : 1; };
    EXPECT_EQ(E_ABORT, VerifyAll(&recorder)) << stop;
    EXPECT_EQ(stop, recorder.events.back().event);
    EXPECT_EQ(1, recorder.Count(stop));
  }
}

TEST_F(VerifTest, SingleBackslashDestinationAndEmptyFiles) {
  Burn({{a_, L"\\"}, {empty_, L"\\"}});
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  zztest::ProcessLogCapture log;
  Recorder recorder;
  EXPECT_EQ(S_OK, Verify(&recorder, {a_, empty_}, {L"\\", L"\\"}));
  EXPECT_EQ(2, recorder.Count(VERIF_EVENT_FILE_OK));
  EXPECT_EQ(1, log.CountContaining(L"against \"E:\\a.txt\""));
}

// Unreadable data: a target that cannot be read is a file error (value 1),
// never a match, even when its source cannot be read either.
TEST_F(VerifTest, UnreadableFilesNeverMatch) {
  winapi::optical::DriveDescription drive = mediumtest::DiscDrive(image_);
  const uint32_t p1 = mediumtest::ExtentOf(image_, "/Backup/Photos/p1.jpg");
  drive.unreadable = {{p1 + 10, p1 + 10}};  // inside its second 16 KiB block
  mediumtest::ScopedDrives drives({drive});
  const std::wstring target = L"E:\\Backup\\Photos\\p1.jpg";
  for (int answer : {1, 0}) {
    zztest::ProcessLogCapture log;
    Recorder recorder;
    recorder.answer = [&](int event, const std::wstring&) {
      return event == VERIF_EVENT_FILE_ERROR ? answer : 1;
    };
    EXPECT_EQ(answer == 1 ? E_FAIL : S_OK, VerifyAll(&recorder));
    EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_FILE_ERROR, target, 1}}), recorder.Errors());
    EXPECT_EQ(1, log.CountContaining(L"::ReadFile failed, LastError:0x17"));
    EXPECT_EQ(answer, log.CountContaining(L"ERROR target file " + target + L" cannot be read"));
    // .hidden is listed, and checked, before p1.jpg.
    EXPECT_EQ(answer == 1 ? 1 : 5, recorder.Count(VERIF_EVENT_FILE_OK));
  }

  // The source locked against reading: reported on the source, the target
  // is not even read.
  const std::wstring a = a_;
  HANDLE holder = CreateFileW(a.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  Recorder recorder;
  EXPECT_EQ(E_FAIL, Verify(&recorder, {a}, {L"\\Backup"}));
  EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_FILE_ERROR, a, 1}}), recorder.Errors());
  CloseHandle(holder);
}

TEST_F(VerifTest, LongPathsReachTheCallbackWhole) {
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  const std::wstring deep = L"\\" + std::wstring(300, L'd');
  Recorder recorder;
  recorder.answer = [](int event, const std::wstring&) {
    return event == VERIF_EVENT_FILE_ERROR ? 0 : 1;
  };
  EXPECT_EQ(S_OK, Verify(&recorder, {a_}, {deep}));
  EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_FILE_ERROR, L"E:" + deep + L"\\a.txt", 1}}),
            recorder.Errors());
}

TEST_F(VerifTest, DriveWithoutMedium) {
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  ASSERT_EQ(winapi::optical::DriveResult::kOk, drives.drive()->Eject());
  Recorder recorder;
  recorder.answer = [](int event, const std::wstring&) {
    return event == VERIF_EVENT_FILE_ERROR ? 0 : 1;
  };
  EXPECT_EQ(S_OK, Verify(&recorder, {a_, empty_}, {L"\\Backup", L"\\"}));
  EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_FILE_ERROR, L"E:\\Backup\\a.txt", 1},
                                {VERIF_EVENT_FILE_ERROR, L"E:\\empty.txt", 1}}),
            recorder.Errors());
}

TEST(CountFiles, CountsFilesAtEveryDepth) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("t/a/b/c"));
  zztest::MakeDirs(dir.File("t/System Volume Information"));
  for (const char* f : {"t/1", "t/.h", "t/a/2", "t/a/b/c/3", "t/System Volume Information/4"}) {
    zztest::WriteFileBytes(dir.File(f), "x");
  }
  CQVVerif verif;
  int count = 10;
  EXPECT_EQ(S_OK, verif.CountFiles(dir.WinPath("t").c_str(), count));
  EXPECT_EQ(15, count);
  count = 0;
  EXPECT_EQ(S_OK, verif.CountFiles((dir.WinPath("t") + L"\\").c_str(), count));
  EXPECT_EQ(5, count);
  EXPECT_EQ(E_HANDLE, verif.CountFiles(dir.WinPath("none").c_str(), count));
  EXPECT_EQ(5, count);
}

TEST(CheckSteps, NullDescriptors) {
  CQVVerif verif;
  EXPECT_EQ(E_INVALIDARG, verif.CheckFileCRC(nullptr));
  EXPECT_EQ(E_INVALIDARG, verif.CheckDirCRC(nullptr));
}

// Names a disc cannot hold are checked under the names the burn gave them,
// and what a burn leaves out (a FIFO, a link to nothing, links back up) is
// left out here too: the disc verifies, every burned file is checked, and
// nothing is opened that would block.
TEST_F(VerifTest, MappedNamesAreCheckedAndLeftOutEntriesPassedOver) {
  const std::string long_name = std::string(120, 'l') + ".txt";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"odd/x;1", "semicolon"},        {"odd/x_1", "underscore"},
      {"odd/" + long_name, "long"},    {"odd/smile \xF0\x9F\x98\x80.txt", "emoji"},
      {"odd/deep/plain.txt", "plain"},
  };
  for (const auto& [path, bytes] : files) {
    zztest::MakeDirs(dir_.File(path.substr(0, path.rfind('/'))));
    zztest::WriteFileBytes(dir_.File(path), bytes);
  }
  ASSERT_EQ(0, mkfifo(dir_.File("odd/fifo").c_str(), 0644));
  ASSERT_EQ(0, symlink("nowhere", dir_.File("odd/dangling").c_str()));
  ASSERT_EQ(0, symlink(".", dir_.File("odd/self").c_str()));
  ASSERT_EQ(0, symlink("..", dir_.File("odd/deep/up").c_str()));
  const std::wstring odd = dir_.WinPath("odd");
  Burn({{odd, L"\\odd"}});
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  Recorder recorder;
  EXPECT_EQ(S_OK, Verify(&recorder, {odd}, {L"\\"}));
  EXPECT_EQ(std::vector<Event>(), recorder.Errors());
  EXPECT_EQ(static_cast<int>(files.size()), recorder.Count(VERIF_EVENT_FILE_OK));
  EXPECT_EQ(static_cast<int>(files.size()), recorder.events.front().value);

  // A mapped file whose data differs on the disc is still caught.
  Scratch("/odd/x_11");
  Recorder scratched;
  EXPECT_EQ(E_FAIL, Verify(&scratched, {odd}, {L"\\"}));
  EXPECT_EQ((std::vector<Event>{{VERIF_EVENT_FILE_ERROR, dir_.WinPath("odd/x;1"), 0}}),
            scratched.Errors());
}

// A source the verifier cannot read, a folder it cannot list or a file it
// cannot open, never passes: what the disc holds of it would go unchecked.
// Root reads everything, so as root the check runs in a child that has
// become an unprivileged user.
TEST_F(VerifTest, AnUnreadableSourceNeverPasses) {
  zztest::MakeDirs(dir_.File("odd/locked"));
  zztest::WriteFileBytes(dir_.File("odd/locked/inside.txt"), "unseen");
  zztest::WriteFileBytes(dir_.File("odd/secret.txt"), "secret");
  zztest::WriteFileBytes(dir_.File("odd/plain.txt"), "plain");
  const std::wstring odd = dir_.WinPath("odd");
  Burn({{odd, L"\\odd"}});
  mediumtest::ScopedDrives drives({mediumtest::DiscDrive(image_)});
  if (const std::string why = zztest::HandOverToUnprivileged(dir_.path()); !why.empty()) {
    GTEST_SKIP() << "no permission denial to meet: " << why;
  }
  for (const char* unreadable : {"odd/locked", "odd/secret.txt"}) {
    ASSERT_EQ(0, chmod(dir_.File(unreadable).c_str(), 0));
    const std::string seen = zztest::RunUnprivileged([&] {
      Recorder recorder;
      const HRESULT hr = Verify(&recorder, {odd}, {L"\\"});
      std::string text = hr == E_FAIL ? "E_FAIL" : "result " + std::to_string(hr);
      for (const Event& e : recorder.Errors()) {
        text += ", error " + zztest::Utf8(e.path) + "/" + std::to_string(e.value);
      }
      return text;
    });
    EXPECT_EQ("E_FAIL, error " + zztest::Utf8(dir_.WinPath(unreadable)) + "/1", seen);
    chmod(dir_.File(unreadable).c_str(), 0755);
  }
}

}  // namespace
