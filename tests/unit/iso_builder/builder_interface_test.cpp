// The builder's own decisions: factory, volume names, pairs, the request's
// refusals before anything is written, and how kit events and error records
// reach the user.
#include <fcntl.h>
#include <unistd.h>

#include <thread>
#include <type_traits>

#include <zarazod/qvwritercallback.h>

#include "builder_fixture.h"

namespace zztest {
namespace {

using qviso::IQVIso;

// The burn job hands the writer's relay to the factory as it stands.
static_assert(std::is_same<qviso::LPQVISOCALLBACK, qvlib::LPQVISOUSERCALLBACK>::value,
              "the builder's callback is the writer's relay type");

// Drives the image builder through its interface and judges it by four traces: the returned code,
// the events a Recorder collects, the log lines, and the files left on disk. A typical test makes
// a builder, adds paths, calls BuildIso and releases the builder last. The Recorder is declared
// before the builder, since the builder reports to it during the build; its answer function
// decides for each event whether the build goes on (1) or stops (0). ImplOf opens the way to state
// the interface does not show, such as the kept volume name, and to the kit's event and error
// handlers, which two tests call without any build.
TEST_F(BuilderTest, FactoryAcceptsOnlyTheKitChoices) {
  for (int choice : {0, 1}) {
    IQVIso* builder = qviso::CreateIsoBuilder(choice, nullptr, nullptr);
    ASSERT_NE(builder, nullptr) << choice;
    EXPECT_NE(ImplOf(builder), nullptr);
    builder->Release();
  }
  // 2 and -1 lie just outside the accepted range on either side, so a check of one bound only
  // would fail here.
  for (int choice : {2, -1}) {
    EXPECT_EQ(qviso::CreateIsoBuilder(choice, nullptr, nullptr), nullptr);
  }
  // Each number was passed once above. The line for 2 shows that the choice is logged even when it
  // is refused.
  EXPECT_EQ(CountLines(L"Variable ImplChoice=1"), 1);
  EXPECT_EQ(CountLines(L"Variable ImplChoice=2"), 1);
}

TEST_F(BuilderTest, VolumeNameKeepsSixteenCharacters) {
  struct Case {
    const wchar_t* given;  // null: never registered
    const wchar_t* kept;
    int warnings;
  };
  // The limit is tested from both sides: A to P is 16 letters and stays whole, A to Q is 17 and
  // loses the Q with one warning. An empty name is a real value that replaces the default, unlike
  // a name never registered.
  const Case cases[] = {
      {nullptr, L"Vol Name", 0},
      {L"ABCDEFGHIJKLMNOP", L"ABCDEFGHIJKLMNOP", 0},
      {L"ABCDEFGHIJKLMNOPQ", L"ABCDEFGHIJKLMNOP", 1},
      {L"", L"", 0},
  };
  // All builders of this test write to the same log, so warnings are summed over the cases and
  // compared once at the end: 0 + 0 + 1 + 0 = 1.
  int warnings = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    IQVIso* builder = NewBuilder(nullptr);
    if (c.given != nullptr) {
      // Cutting a name is not an error: the 17-letter case returns S_OK too, and only the log
      // tells of the loss.
      EXPECT_EQ(builder->RegisterVolumeName(c.given), S_OK);
    }
    EXPECT_EQ(std::wstring(ImplOf(builder)->m_szVolName), c.kept);
    warnings += c.warnings;
    builder->Release();
  }
  EXPECT_EQ(CountLines(L"Warning: Volume name (ABCDEFGHIJKLMNOPQ) troncated to 17 size"), 1);
  // Counts by the common start of the message, so a warning about any other name would also be
  // noticed.
  EXPECT_EQ(CountLines(L"Warning: Volume name ("), warnings);
}

TEST_F(BuilderTest, NullVolumeNameIsAPlainWin32Code) {
  IQVIso* builder = NewBuilder(nullptr);
  // 87 is ERROR_INVALID_PARAMETER, not wrapped into an HRESULT. It is positive, so the sign does
  // not mark it as a failure and the exact value is compared.
  EXPECT_EQ(builder->RegisterVolumeName(nullptr), 87);
  EXPECT_EQ(std::wstring(ImplOf(builder)->m_szVolName), L"Vol Name");
  builder->Release();
}

TEST_F(BuilderTest, MissingInputIsRefusedAndKeptInTheList) {
  WriteFileBytes(dir_.File("src/a.txt"), "a");
  Recorder recorder;
  IQVIso* builder = NewBuilder(&recorder);
  EXPECT_EQ(builder->AddPath(Win("src/a.txt"), L"\\"), S_OK);
  // The refusal does not take the path out of the list. The later build therefore meets it again
  // and fails, instead of quietly making an image without it.
  EXPECT_EQ(builder->AddPath(Win("src/none.txt"), L"\\"), E_INVALIDARG);
  EXPECT_EQ(ImplOf(builder)->m_vssPaths.size(), 2u);
  EXPECT_EQ(builder->BuildIso(Win("out.iso"), L""), E_INVALIDARG);
  EXPECT_FALSE(FileExists(dir_.File("out.iso")));
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(CountLines(L"|-> Input file doesn't exist : \"" + Win("src/none.txt") + L"\""), 1);
  EXPECT_EQ(CountLines(L"|-> CreateDirTree() has failed"), 1);
  // -2147024809 is 0x80070057, the E_INVALIDARG returned above, printed as a signed decimal.
  EXPECT_EQ(CountLines(L"|-> DoBuildIso() failed : errCode:-2147024809"), 1);
  builder->Release();
}

TEST_F(BuilderTest, EmptyPairListFailsWithoutAFile) {
  Recorder recorder;
  IQVIso* builder = NewBuilder(&recorder);
  // Both forms of BuildIso are covered: the first uses the builder's own list, still empty, and
  // the second gets an empty list from the caller.
  EXPECT_EQ(builder->BuildIso(Win("a.iso"), L""), E_FAIL);
  EXPECT_EQ(builder->BuildIso(qviso::QVIsoPathPairs(), Win("b.iso"), L""), E_FAIL);
  EXPECT_FALSE(FileExists(dir_.File("a.iso")));
  EXPECT_FALSE(FileExists(dir_.File("b.iso")));
  EXPECT_TRUE(recorder.events.empty());
  builder->Release();
}

// A sparse file of `size` bytes.
void MakeSparse(const std::string& path, off_t size) {
  // ftruncate sets the length without writing data, so a file of 4 GiB costs hardly any disk space
  // or time. A failed ASSERT leaves only this helper; the calling test runs on.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

TEST_F(BuilderTest, FileOfFourGibibytesIsRefusedBeforeAnythingIsWritten) {
  MakeDirs(dir_.File("src/deep/er"));
  WriteFileBytes(dir_.File("src/small.txt"), "x");
  // 4294967296 is 2^32, the first size that no longer fits in 32 bits.
  MakeSparse(dir_.File("src/deep/er/big.bin"), 4294967296LL);
  // The same file is reached in two ways: by a walk that must go down two folders, and as an input
  // named directly.
  for (const char* input : {"src", "src/deep/er/big.bin"}) {
    SCOPED_TRACE(input);
    Recorder recorder;
    IQVIso* builder = NewBuilder(&recorder);
    EXPECT_EQ(builder->AddPath(Win(input), L"\\data"), S_OK);
    EXPECT_EQ(builder->BuildIso(Win("big.iso"), L""), qviso::ISO_E_FILE_TOO_LARGE);
    EXPECT_FALSE(FileExists(dir_.File("big.iso")));
    EXPECT_TRUE(recorder.events.empty());
    builder->Release();
  }
}

TEST_F(BuilderTest, FileJustBelowFourGibibytesPassesTheSizeCheck) {
  // 4294967295 is 2^32 - 1, the largest size that 32 bits can hold, one byte below the refused
  // one.
  MakeSparse(dir_.File("src/big.bin"), 4294967295LL);
  Recorder recorder;
  // Stop as soon as the image starts: the size check has passed by then, and
  // the 4 GiB of data are never copied.
  recorder.answer = [](const IsoEvent&) { return 0; };
  IQVIso* builder = NewBuilder(&recorder);
  EXPECT_EQ(builder->AddPath(Win("src/big.bin"), L"\\"), S_OK);
  EXPECT_EQ(builder->BuildIso(Win("big.iso"), L""), E_ABORT);
  ASSERT_GE(recorder.events.size(), 2u);
  // At 2048 bytes a sector, 4294967295 bytes come to just under 2,097,152 sectors and round up to
  // it. The total must be larger still, because the image also holds its own descriptors and
  // folders.
  const IsoEvent& start = recorder.events.front();
  EXPECT_EQ(start.type, qviso::ISO_EVENT_PROGRESS);
  EXPECT_EQ(start.first, 0);
  // The file alone takes 2,097,152 sectors.
  EXPECT_GT(start.second, 2097152);
  EXPECT_EQ(recorder.Messages(), std::vector<std::wstring>{L"gh Aborted"});
  builder->Release();
}

// Links are followed, but loops of links end: without that the walk of the
// size check grows with every loop and level until paths get too long.
TEST_F(BuilderTest, SizeCheckFollowsLinksAndSurvivesLoops) {
  MakeDirs(dir_.File("src/sub/x"));
  MakeDirs(dir_.File("elsewhere"));
  WriteFileBytes(dir_.File("src/sub/a.txt"), "a");
  // Both links point back to the top folder from different depths, so each pass through one would
  // meet both again.
  ASSERT_EQ(symlink(dir_.File("src").c_str(), dir_.File("src/sub/loop").c_str()), 0);
  ASSERT_EQ(symlink(dir_.File("src").c_str(), dir_.File("src/sub/x/loop2").c_str()), 0);
  Recorder recorder;
  IQVIso* builder = NewBuilder(&recorder);
  builder->AddPath(Win("src"), L"\\");
  EXPECT_EQ(builder->BuildIso(Win("loops.iso"), L""), S_OK);
  // The large file lies outside the source folder, so only a walk that follows the new link can
  // find it. It is made after the first build, which has to succeed.
  MakeSparse(dir_.File("elsewhere/big.bin"), 4294967296LL);
  ASSERT_EQ(symlink(dir_.File("elsewhere").c_str(), dir_.File("src/linked").c_str()), 0);
  // The path list outlives a build: this one uses the path added before the first, and it must
  // look at the sources again to see the link.
  EXPECT_EQ(builder->BuildIso(Win("linked.iso"), L""), qviso::ISO_E_FILE_TOO_LARGE);
  EXPECT_FALSE(FileExists(dir_.File("linked.iso")));
  builder->Release();
}

TEST_F(BuilderTest, LongBootPathIsCutAndReported) {
  WriteFileBytes(dir_.File("src/a.txt"), "a");
  // The drive prefix has 3 characters, and 3 + 258 = 261.
  const std::wstring boot = L"C:\\" + std::wstring(258, L'b');  // 261 characters
  Recorder recorder;
  IQVIso* builder = NewBuilder(&recorder);
  builder->AddPath(Win("src/a.txt"), L"\\");
  const HRESULT hr = builder->BuildIso(Win("boot.iso"), boot);
  // No such boot file: the kit's own code and one message.
  EXPECT_LT(hr, 0);
  // A missing boot file must stay distinct from a cancel by the user, which is what E_ABORT stands
  // for.
  EXPECT_NE(hr, E_ABORT);
  EXPECT_EQ(recorder.Messages().size(), 1u);
  // The tabs are part of the logged text and must match exactly.
  EXPECT_EQ(CountLines(L"Warning: strBootFile (len:261) exceeds \t\t\t\t\t   available size - "
                       L"truncate it to 261 chars - "),
            1);
  EXPECT_EQ(CountLines(L"Info:    set media as bootable - selects ISO9660"), 1);
  builder->Release();
}

TEST_F(BuilderTest, ZeroOnTheFinalEventTurnsSuccessIntoAbort) {
  WriteFileBytes(dir_.File("src/a.txt"), std::string(5000, 'a'));
  Recorder recorder;
  // The last block already reports every sector; the final event repeats
  // it after the kit has returned.
  int complete = 0;
  // The last block makes the count 1 and is answered with 1, so the kit finishes. The final event
  // makes it 2 and is answered with 0.
  recorder.answer = [&complete](const IsoEvent& e) {
    if (e.type == qviso::ISO_EVENT_PROGRESS && e.first == e.second) ++complete;
    return complete == 2 ? 0 : 1;
  };
  IQVIso* builder = NewBuilder(&recorder);
  builder->AddPath(Win("src"), L"\\");
  EXPECT_EQ(builder->BuildIso(Win("final.iso"), L""), E_ABORT);
  // The kit had already succeeded, so it raised no error to report and the finished image stays on
  // disk; only the returned code changes.
  EXPECT_TRUE(recorder.Messages().empty());
  EXPECT_TRUE(FileExists(dir_.File("final.iso")));
  builder->Release();
}

TEST_F(BuilderTest, AbortFromAnotherThreadStopsWithOneMessage) {
  // Enough data for several blocks, so that writing goes on after the first.
  WriteFileBytes(dir_.File("src/big.bin"), std::string(24 << 20, 'z'));
  Recorder recorder;
  IQVIso* builder = NewBuilder(&recorder);
  // Set after the builder exists, because the function captures its pointer. It always answers 1,
  // so the stop can come only from AbortIso and not from the answer.
  recorder.answer = [builder](const IsoEvent& e) {
    if (e.type == qviso::ISO_EVENT_PROGRESS && e.first == 0) {
      std::thread other([builder] { builder->AbortIso(); });
      // Joining before the callback returns makes sure that the abort is requested before writing
      // goes on, so the result does not depend on thread timing.
      other.join();
    }
    return 1;
  };
  builder->AddPath(Win("src"), L"\\");
  EXPECT_EQ(builder->BuildIso(Win("abort.iso"), L""), E_ABORT);
  EXPECT_EQ(recorder.Messages(), std::vector<std::wstring>{L"gh Aborted"});
  // Stopped after its first block, well before the end.
  ASSERT_GE(recorder.events.size(), 2u);
  // The last event is the abort message, so the last progress is the one before it. Its position
  // must be below the total that the first event gave.
  const IsoEvent& last_progress = recorder.events[recorder.events.size() - 2];
  EXPECT_LT(last_progress.first, recorder.events.front().second);
  // 0xffffff9c is -100 as a signed 32-bit number.
  EXPECT_EQ(CountLines(L"|-> GHErrCode:0xffffff9c"), 1);
  EXPECT_EQ(CountLines(L"|-> GoldenHawkMsgCatcher has catched an exception : gh Aborted"), 1);
  // No half image is left under the image's name.
  EXPECT_FALSE(FileExists(dir_.File("abort.iso")));
  builder->Release();
}

// The empty build leaves its abort event open for the next one; an abort
// between the two must not stop the second.
TEST_F(BuilderTest, AbortBetweenBuildsIsForgotten) {
  WriteFileBytes(dir_.File("src/a.txt"), "abc");
  Recorder recorder;
  IQVIso* builder = NewBuilder(&recorder);
  EXPECT_EQ(builder->BuildIso(Win("none.iso"), L""), E_FAIL);
  builder->AbortIso();
  builder->AddPath(Win("src/a.txt"), L"\\");
  EXPECT_EQ(builder->BuildIso(Win("second.iso"), L""), S_OK);
  EXPECT_TRUE(recorder.Messages().empty());
  builder->Release();
}

TEST_F(BuilderTest, WithoutCallbackEachEventWritesOneWarning) {
  WriteFileBytes(dir_.File("src/a.txt"), "abc");
  IQVIso* builder = NewBuilder(nullptr);
  builder->AddPath(Win("src/a.txt"), L"\\");
  // With no callback there is nobody to answer, and that counts as consent: the build runs to its
  // end.
  EXPECT_EQ(builder->BuildIso(Win("plain.iso"), L""), S_OK);
  EXPECT_TRUE(FileExists(dir_.File("plain.iso")));
  // The start, at least one block, and the final 100 %.
  EXPECT_GE(CountLines(L"Warning: No user callback available to notify progress events"), 3);
  builder->Release();
}

TEST_F(BuilderTest, ProgressRisesToTheTotalAndEndsThere) {
  WriteFileBytes(dir_.File("src/a.txt"), std::string(10000, 'a'));
  Recorder recorder;
  IQVIso* builder = NewBuilder(&recorder);
  builder->AddPath(Win("src"), L"\\");
  builder->RegisterVolumeName(L"DISC");
  ASSERT_EQ(builder->BuildIso(Win("ok.iso"), L""), S_OK);
  ASSERT_GE(recorder.events.size(), 3u);
  const LONG total = recorder.events.front().second;
  // The total is given in sectors of 2048 bytes and covers the whole image, not just the file
  // data.
  EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(dir_.File("ok.iso")).size()), total * 2048);
  LONG_PTR last = 0;
  for (const IsoEvent& e : recorder.events) {
    EXPECT_EQ(e.type, qviso::ISO_EVENT_PROGRESS);
    EXPECT_EQ(e.second, total);
    // Equal values are allowed, since the final event repeats the position of the last block.
    EXPECT_GE(e.first, last);
    last = e.first;
  }
  EXPECT_EQ(recorder.events.back().first, total);
  // The sequence of the build's own lines.
  std::vector<std::wstring> expected = {
      L"Info:    set media as not bootable - selects ISO9660",
      L"Info:    Building..",
  };
  std::vector<std::wstring> seen;
  for (const std::wstring& line : LogBodies()) {
    // The prefix is 9 characters long: "Info:" and four spaces. The whole list is compared, so an
    // extra line or another order fails as well.
    if (line.compare(0, 9, L"Info:    ") == 0) seen.push_back(line);
  }
  EXPECT_EQ(seen, expected);
  builder->Release();
}

TEST_F(BuilderTest, KitEventsReachTheUserAsSectors) {
  Recorder recorder;
  IQVIso* builder = NewBuilder(&recorder);
  qviso::CQVIsoGHImpl* impl = ImplOf(builder);
  // The events are made by hand and given to the static handler with the builder as context, so no
  // build is needed. The start carries the total of 100 sectors; a block carries only its own 30.
  KIT_EVENT start{KIT_EVENT_IMAGE_START, 1, {100}};
  KIT_EVENT block{KIT_EVENT_SECTORS_WRITTEN, 1, {30}};
  KIT_EVENT other{KIT_EVENT_IMAGE_END, 1, {100}};
  EXPECT_EQ(qviso::CQVIsoGHImpl::OnKitEvent(impl, &start), 1);
  EXPECT_EQ(qviso::CQVIsoGHImpl::OnKitEvent(impl, &block), 1);
  EXPECT_EQ(qviso::CQVIsoGHImpl::OnKitEvent(impl, &block), 1);
  EXPECT_EQ(qviso::CQVIsoGHImpl::OnKitEvent(impl, &other), 1);
  // Without a context or an event the handler answers 0, the same value with which a user stops a
  // build, and logs which of the two was missing.
  EXPECT_EQ(qviso::CQVIsoGHImpl::OnKitEvent(nullptr, &start), 0);
  EXPECT_EQ(qviso::CQVIsoGHImpl::OnKitEvent(impl, nullptr), 0);
  // Four valid calls give three events, because the image end is accepted but not passed on.
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(recorder.events[0].first, 0);
  // The handler adds up the blocks: 30 + 30 = 60 of 100.
  EXPECT_EQ(recorder.events[2].first, 60);
  EXPECT_EQ(recorder.events[2].second, 100);
  EXPECT_EQ(CountLines(L"|-> pThis is NULL"), 1);
  EXPECT_EQ(CountLines(L"|-> Empty event, skipping rest if callback"), 1);
  builder->Release();
}

TEST_F(BuilderTest, ErrorRecordsBecomeTheirTemplates) {
  IQVIso* builder = NewBuilder(nullptr);
  qviso::CQVIsoGHImpl* impl = ImplOf(builder);
  struct Case {
    LONG code;
    LONG secondary;
    DWORD arg0;
    std::wstring text;
  };
  // The third row shows a secondary code: its template is appended to the main one, and both are
  // filled from the same argument, so "system error 2" appears twice. The last row has a code
  // without a template and gets the general text.
  const Case cases[] = {
      {KIT_E_ABORTED, 0, 0, L"gh Aborted"},
      {KIT_E_TARGET_OPEN, 0, 5, L"Cannot create the image file (system error 5)"},
      {KIT_E_BOOT_IMAGE, KIT_E_SYSTEM_ERROR, 2,
       L"Cannot read the boot image file (system error 2) (system error 2)"},
      {-12345, 0, 0, L"Unknown image builder error"},
  };
  for (const Case& c : cases) {
    // One argument is passed in every case, even where the template has no place for it; the text
    // then simply leaves it out.
    MSGVEC* record = KitAllocMsgVec(c.code, 1, &c.arg0, c.secondary);
    std::wstring text;
    impl->GoldenHawkMsgCatcher(record, &text);
    EXPECT_EQ(text, c.text);
    // The record still belongs to the caller after the handler has read it, so it is freed here.
    KitFreeMsgVec(record);
  }
  // 0xffffff9b is -101 as a signed 32-bit number; just one of the four records carries it.
  EXPECT_EQ(CountLines(L"|-> GHErrCode:0xffffff9b"), 1);
  builder->Release();
}

}  // namespace
}  // namespace zztest
