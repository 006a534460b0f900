// CDFSBuildImageFile: events, the abort test between blocks, refusals, and
// images that read back as their sources.
#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <iso9660/reader.h>
#include <kit/cdfs_build.h>
#include <kit/kit_events.h>
#include <kit/msgvec.h>

#include "test_support.h"

namespace zztest {
namespace {

// Calls the kit's image build directly on a directory tree walked in SetUp, and checks the events
// it sends, the errors it raises and the bytes it writes. Events reach the test through a receiver
// and its context, registered before the build, and are stored as copies in order. Failures arrive
// as thrown MSGVEC pointers, which BuildRecord copies and frees so that tests can compare plain
// values. Receiver and abort event are registered apart from the build call and stay in force
// until cleared, so TearDown resets both.
struct Events {
  std::vector<KIT_EVENT> seen;
  // The answer to the overwrite question alone: 1 lets the kit replace the target, 0 makes it
  // refuse.
  LONG overwrite_answer = 1;
  static LONG Receive(void* context, const KIT_EVENT* event) {
    Events* self = static_cast<Events*>(context);
    self->seen.push_back(*event);
    return event->code == KIT_EVENT_OVERWRITE_QUERY ? self->overwrite_answer : 1;
  }
  int Count(LONG code) const {
    int n = 0;
    for (const KIT_EVENT& e : seen) n += e.code == code;
    return n;
  }
};

// The tree is a snapshot: files added or removed after SetUp do not change it. Tests that need a
// new file on the disc must walk the folder again.
class CdfsBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir_.File("src/docs"));
    WriteFileBytes(dir_.File("src/docs/readme.txt"), "hello");
    // Three blocks of the kit's 8 MiB.
    WriteFileBytes(dir_.File("src/data.bin"), Pattern(20 << 20));
    tree_ = DirectoryTreeFromPathSpec(dir_.WinPath("src").c_str(), L"\\", DT_RECURSE | DT_HIDDEN);
    ASSERT_NE(tree_, nullptr);
    KitSetEventReceiver(&Events::Receive, &events_);
  }
  // The receiver holds a pointer to events_, so it is unregistered before the fixture goes away.
  // Clearing the abort event here also covers a test that ended early.
  void TearDown() override {
    KitSetEventReceiver(nullptr, nullptr);
    KitSetAbortEvent(nullptr);
    DestroyDirectoryTree(tree_);
  }
  static std::string Pattern(size_t n) {
    std::string s(n, '\0');
    // Neighbouring bytes differ by 16 or 17 before the cut to 8 bits: the values begin 0, 16, 32,
    // 49.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131) >> 3);
    return s;
  }
  // The record a build raised; code 0 when it raised none.
  MSGVEC BuildRecord(const std::wstring& target, const CDFS_SETTINGS& settings,
                     BOOL raw = FALSE, BOOL overwrite = TRUE) {
    // Starts as all zeros, so code 0 is left when nothing is thrown. The BOOL result of the build
    // is not looked at.
    MSGVEC raised = {};
    try {
      CDFSBuildImageFile(target.c_str(), tree_, &settings, 0, raw, overwrite, TRUE);
    } catch (MSGVEC* record) {
      // Copied before the record is freed, as the caller reads its code and arguments afterwards.
      raised = *record;
      KitFreeMsgVec(record);
    }
    return raised;
  }
  // The kit's code of a build that must throw, or 0 when it did not.
  LONG BuildCode(const std::wstring& target, const CDFS_SETTINGS& settings,
                 BOOL raw = FALSE, BOOL overwrite = TRUE) {
    return BuildRecord(target, settings, raw, overwrite).code;
  }
  TempDir dir_;
  // Owned by the fixture and destroyed in TearDown. A test that walks again must destroy the old
  // tree before it stores the new one.
  DirectoryTree* tree_ = nullptr;
  Events events_;
};

TEST_F(CdfsBuildTest, ImageReadsBackAndProgressCoversEverySector) {
  CDFS_SETTINGS settings;
  wcscpy(settings.jolietVolumeId, L"KITVOL");
  ASSERT_TRUE(CDFSBuildImageFile(dir_.WinPath("out.iso").c_str(), tree_, &settings, 0, FALSE,
                                 TRUE, TRUE));
  ASSERT_FALSE(events_.seen.empty());
  EXPECT_EQ(events_.seen.front().code, KIT_EVENT_IMAGE_START);
  EXPECT_EQ(events_.seen.back().code, KIT_EVENT_IMAGE_END);
  const DWORD total = events_.seen.front().args[0];
  DWORD written = 0;
  for (const KIT_EVENT& e : events_.seen) {
    // Each of these events counts only the sectors of its own block, so the sum must reach the
    // total announced at the start.
    if (e.code == KIT_EVENT_SECTORS_WRITTEN) written += e.args[0];
  }
  EXPECT_EQ(written, total);
  // 20 MiB in blocks of 8 MiB cannot be written in one go.
  EXPECT_GT(events_.Count(KIT_EVENT_SECTORS_WRITTEN), 1);
  // Widened to 64 bits before multiplying, so that the byte count cannot overflow.
  EXPECT_EQ(ReadFileBytes(dir_.File("out.iso")).size(), uint64_t{total} * 2048);

  iso9660::Status status;
  auto reader = iso9660::Reader::OpenFile(dir_.File("out.iso"), {}, &status);
  ASSERT_TRUE(reader) << status.ToString();
  EXPECT_TRUE(reader->volume().joliet);
  EXPECT_EQ(reader->volume().volume_id, "KITVOL");
  // One file spans several blocks and the other is tiny and lies in a subfolder.
  for (const char* name : {"data.bin", "docs/readme.txt"}) {
    iso9660::Entry entry;
    ASSERT_TRUE(reader->Lookup(name, false, &entry).ok()) << name;
    // Filled with zeros, so a short read leaves a tail that differs from the source and fails the
    // comparison.
    std::string bytes(entry.size, '\0');
    size_t read = 0;
    ASSERT_TRUE(reader->ReadFile(entry, 0, &bytes[0], bytes.size(), &read).ok());
    EXPECT_EQ(bytes, ReadFileBytes(dir_.File(std::string("src/") + name))) << name;
  }
}

TEST_F(CdfsBuildTest, SignalledAbortEventStopsAfterTheFirstBlock) {
  // Manual reset and signalled from the start: the event is already set when the build begins, and
  // waiting on it does not clear it.
  HANDLE abort_event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  KitSetAbortEvent(abort_event);
  EXPECT_EQ(BuildCode(dir_.WinPath("out.iso"), CDFS_SETTINGS()), KIT_E_ABORTED);
  // Exactly one block shows where the kit looks at the event: after a block is written, not before
  // the first.
  EXPECT_EQ(events_.Count(KIT_EVENT_SECTORS_WRITTEN), 1);
  EXPECT_EQ(events_.Count(KIT_EVENT_IMAGE_END), 0);
  // Half an image under the image's name would pass for one.
  EXPECT_FALSE(FileExists(dir_.File("out.iso")));
  // Without the event registered the same build completes.
  KitSetAbortEvent(nullptr);
  EXPECT_EQ(BuildCode(dir_.WinPath("out.iso"), CDFS_SETTINGS()), 0);
  CloseHandle(abort_event);
}

TEST_F(CdfsBuildTest, RefusalsRaiseTheirCodes) {
  CDFS_SETTINGS udf;
  // Adds UDF to the default file systems rather than replacing them, so the refusal is due to UDF
  // alone.
  udf.fileSystems |= CDFS_FS_UDF;
  CDFS_SETTINGS boot;
  boot.bootable = TRUE;
  wcscpy(boot.bootImage, dir_.WinPath("no-boot.img").c_str());
  CDFS_SETTINGS names;
  names.isoNameLength = 40;
  // The first four refusals share one target name, so a single check afterwards shows that none of
  // them left a file.
  EXPECT_EQ(BuildCode(dir_.WinPath("a.iso"), CDFS_SETTINGS(), TRUE), KIT_E_UNSUPPORTED);
  EXPECT_EQ(BuildCode(dir_.WinPath("a.iso"), udf), KIT_E_UNSUPPORTED);
  EXPECT_EQ(BuildCode(dir_.WinPath("a.iso"), boot), KIT_E_BOOT_IMAGE);
  EXPECT_EQ(BuildCode(dir_.WinPath("a.iso"), names), KIT_E_INVALID_SETTINGS);
  EXPECT_FALSE(FileExists(dir_.File("a.iso")));
  EXPECT_EQ(BuildCode(dir_.WinPath("missing/dir/a.iso"), CDFS_SETTINGS()), KIT_E_TARGET_OPEN);
  // A null argument is a plain failure, nothing raised.
  CDFS_SETTINGS settings;
  EXPECT_FALSE(CDFSBuildImageFile(nullptr, tree_, &settings, 0, FALSE, TRUE, TRUE));
  EXPECT_FALSE(CDFSBuildImageFile(dir_.WinPath("a.iso").c_str(), nullptr, &settings, 0,
                                  FALSE, TRUE, TRUE));
}

TEST_F(CdfsBuildTest, FileOfFourGibibytesIsRaisedWithItsSize) {
  const int fd = open(dir_.File("src/big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The size is 2^32 + 5, so that the upper and lower halves differ and cannot be mistaken for
  // each other.
  ASSERT_EQ(ftruncate(fd, 4294967296LL + 5), 0);
  close(fd);
  // The tree from SetUp does not know the new file, so the folder is walked again.
  DestroyDirectoryTree(tree_);
  tree_ = DirectoryTreeFromPathSpec(dir_.WinPath("src").c_str(), L"\\", DT_RECURSE);
  const MSGVEC record = BuildRecord(dir_.WinPath("big.iso"), CDFS_SETTINGS());
  EXPECT_EQ(record.code, KIT_E_FILE_TOO_LARGE);
  // The size comes as two 32-bit words, the high one first: 1 * 2^32 + 5.
  EXPECT_EQ(record.args[0], 1u);
  EXPECT_EQ(record.args[1], 5u);
  EXPECT_FALSE(FileExists(dir_.File("big.iso")));
  // Not even the start event was sent, so the size is checked before the image is begun.
  EXPECT_TRUE(events_.seen.empty());
}

TEST_F(CdfsBuildTest, FileRemovedAfterTheWalkIsRaisedBeforeAnythingIsWritten) {
  // The tree still lists this file, so the build looks for something that is no longer there.
  ASSERT_EQ(unlink(dir_.File("src/docs/readme.txt").c_str()), 0);
  const MSGVEC record = BuildRecord(dir_.WinPath("gone.iso"), CDFS_SETTINGS());
  EXPECT_EQ(record.code, KIT_E_SOURCE_READ);
  EXPECT_EQ(record.args[0], static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(FileExists(dir_.File("gone.iso")));
  EXPECT_TRUE(events_.seen.empty());
}

TEST_F(CdfsBuildTest, ExistingTargetIsReplacedOnlyWhenAllowed) {
  WriteFileBytes(dir_.File("old.iso"), "keep");
  events_.overwrite_answer = 0;
  // Overwriting is not allowed by the argument, so the kit asks the receiver. The answer 0 becomes
  // an error, and the old content stays.
  EXPECT_EQ(BuildCode(dir_.WinPath("old.iso"), CDFS_SETTINGS(), FALSE, FALSE),
            KIT_E_TARGET_EXISTS);
  EXPECT_EQ(ReadFileBytes(dir_.File("old.iso")), "keep");
  EXPECT_EQ(events_.Count(KIT_EVENT_OVERWRITE_QUERY), 1);
  events_.overwrite_answer = 1;
  EXPECT_EQ(BuildCode(dir_.WinPath("old.iso"), CDFS_SETTINGS(), FALSE, FALSE), 0);
  // The old content "keep" has 4 bytes, so anything longer must be the new image.
  EXPECT_GT(ReadFileBytes(dir_.File("old.iso")).size(), 4u);
  // Told to overwrite, the kit does not ask.
  events_.seen.clear();
  EXPECT_EQ(BuildCode(dir_.WinPath("old.iso"), CDFS_SETTINGS(), FALSE, TRUE), 0);
  EXPECT_EQ(events_.Count(KIT_EVENT_OVERWRITE_QUERY), 0);
}

TEST(KitMessagesTest, EveryCodeHasItsOwnTemplate) {
  const LONG codes[] = {KIT_E_INTERNAL,      KIT_E_OUT_OF_MEMORY, KIT_E_INVALID_SETTINGS,
                        KIT_E_ABORTED,       KIT_E_TARGET_OPEN,   KIT_E_TARGET_WRITE,
                        KIT_E_SOURCE_READ,   KIT_E_SOURCE_CHANGED, KIT_E_FILE_TOO_LARGE,
                        KIT_E_IMAGE_TOO_LARGE, KIT_E_BOOT_IMAGE,  KIT_E_TARGET_EXISTS,
                        KIT_E_UNSUPPORTED,   KIT_E_SYSTEM_ERROR};
  // Asks for a code that has no template. The general text must hold no placeholder, as nothing is
  // known about the arguments of such a code.
  const std::wstring unknown = KitGetMessageTemplate(-424242);
  EXPECT_FALSE(unknown.empty());
  EXPECT_EQ(unknown.find(L'%'), std::wstring::npos);
  std::vector<std::wstring> seen;
  for (LONG code : codes) {
    const std::wstring text = KitGetMessageTemplate(code);
    EXPECT_NE(text, unknown) << code;
    // Comparing with the earlier texts is enough: each pair is tested when its second member comes
    // up.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << code;
    seen.push_back(text);
  }
}

TEST(KitMessagesTest, RecordsKeepAtMostEightWords) {
  const DWORD words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  MSGVEC* record = KitAllocMsgVec(KIT_E_INTERNAL, 10, words, KIT_E_SYSTEM_ERROR);
  ASSERT_NE(record, nullptr);
  // Ten words are offered and the first eight are kept, so the last slot holds 8; the surplus is
  // dropped without an error.
  EXPECT_EQ(record->argCount, 8);
  EXPECT_EQ(record->args[7], 8u);
  EXPECT_EQ(record->secondaryCode, KIT_E_SYSTEM_ERROR);
  KitFreeMsgVec(record);
  // Freeing null must be harmless.
  KitFreeMsgVec(nullptr);
}

}  // namespace
}  // namespace zztest
