// Two builds at once in two threads, as a host with a thread per drive runs
// them: each thread's receiver hears its own build only, and an abort stops
// the build it was registered for and no other.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <kit/cdfs_build.h>
#include <kit/kit_events.h>
#include <kit/msgvec.h>

#include "test_support.h"

namespace zztest {
namespace {

struct Build {
  std::string name;
  HANDLE abort_event = nullptr;
  std::vector<KIT_EVENT> seen;  // written by the building thread only
  LONG code = -1;

  static LONG Receive(void* context, const KIT_EVENT* event) {
    static_cast<Build*>(context)->seen.push_back(*event);
    return 1;
  }
  int Count(LONG code_wanted) const {
    int n = 0;
    for (const KIT_EVENT& e : seen) n += e.code == code_wanted;
    return n;
  }
};

// Lets `count` threads go on together.
class Barrier {
 public:
  explicit Barrier(int count) : left_(count) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> hold(lock_);
    if (--left_ == 0) all_.notify_all();
    all_.wait(hold, [&] { return left_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable all_;
  int left_;
};

TEST(ParallelBuildTest, EachThreadsBuildHasItsOwnReceiverAndAbortEvent) {
  TempDir dir;
  // Several of the kit's 8 MiB blocks, so an abort shows between them.
  MakeDirs(dir.File("src"));
  WriteFileBytes(dir.File("src/data.bin"), std::string(20 << 20, 'p'));
  Build stopped{"stopped", CreateEventW(nullptr, TRUE, TRUE, nullptr)};
  Build whole{"whole", CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Both register before either builds: a registration shared by the
  // process would send both builds' events to the last one registered.
  Barrier registered(2);
  auto run = [&](Build* build) {
    DirectoryTree* tree =
        DirectoryTreeFromPathSpec(dir.WinPath("src").c_str(), L"\\", DT_RECURSE | DT_HIDDEN);
    KitSetEventReceiver(&Build::Receive, build);
    KitSetAbortEvent(build->abort_event);
    registered.ArriveAndWait();
    const std::wstring target = dir.WinPath(build->name + ".iso");
    const CDFS_SETTINGS settings;
    try {
      build->code = CDFSBuildImageFile(target.c_str(), tree, &settings, 0, FALSE, TRUE, TRUE) ? 0 : 1;
    } catch (MSGVEC* record) {
      build->code = record->code;
      KitFreeMsgVec(record);
    }
    KitSetEventReceiver(nullptr, nullptr);
    KitSetAbortEvent(nullptr);
    DestroyDirectoryTree(tree);
  };
  std::thread first(run, &stopped);
  std::thread second(run, &whole);
  first.join();
  second.join();

  EXPECT_EQ(KIT_E_ABORTED, stopped.code);
  EXPECT_EQ(1, stopped.Count(KIT_EVENT_IMAGE_START));
  EXPECT_EQ(1, stopped.Count(KIT_EVENT_SECTORS_WRITTEN));
  EXPECT_EQ(0, stopped.Count(KIT_EVENT_IMAGE_END));
  EXPECT_EQ(0, whole.code);
  EXPECT_EQ(1, whole.Count(KIT_EVENT_IMAGE_START));
  EXPECT_EQ(1, whole.Count(KIT_EVENT_IMAGE_END));
  EXPECT_GE(whole.Count(KIT_EVENT_SECTORS_WRITTEN), 3);
  CloseHandle(stopped.abort_event);
  CloseHandle(whole.abort_event);
}

}  // namespace
}  // namespace zztest
