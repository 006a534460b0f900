// Two image builds at once in one process, a thread each, as a host with a
// thread per drive runs them: each hears its own progress only, and a
// cancel of one stops it while the other goes on.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "builder_fixture.h"

namespace zztest {
namespace {

using qviso::IQVIso;

// A flag that one thread raises and another waits for, a while at most, so
// that a fault shows as a failure and not as a hang.
class Signal {
 public:
  void Raise() {
    std::lock_guard<std::mutex> hold(lock_);
    raised_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return raised_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool raised_ = false;
};

TEST_F(BuilderTest, TwoBuildsInTwoThreadsHaveTheirOwnProgressAndCancel) {
  // Several of the kit's blocks each, and two sizes, so each total is known.
  MakeDirs(dir_.File("src/e"));
  MakeDirs(dir_.File("src/f"));
  WriteFileBytes(dir_.File("src/e/big.bin"), std::string(24 << 20, 'e'));
  WriteFileBytes(dir_.File("src/f/big.bin"), std::string(40 << 20, 'f'));
  Recorder e_events, f_events;
  IQVIso* e = NewBuilder(&e_events);
  IQVIso* f = NewBuilder(&f_events);
  e->AddPath(Win("src/e"), L"\\");
  f->AddPath(Win("src/f"), L"\\");
  Signal f_started, e_ended;
  bool e_waited = false, f_waited = false;
  // E, at its first block, waits until F builds too and is then cancelled;
  // F, at its first block, waits until E has ended and then goes on.
  e_events.answer = [&](const IsoEvent& event) {
    if (event.type == qviso::ISO_EVENT_PROGRESS && event.first == 0 && !e_waited) {
      e_waited = f_started.Wait();
      e->AbortIso();
    }
    return 1;
  };
  f_events.answer = [&](const IsoEvent& event) {
    if (event.type == qviso::ISO_EVENT_PROGRESS && event.first == 0 && !f_waited) {
      f_started.Raise();
      f_waited = e_ended.Wait();
    }
    return 1;
  };
  HRESULT e_result = S_OK, f_result = E_FAIL;
  std::thread e_thread([&] {
    e_result = e->BuildIso(Win("e.iso"), L"");
    e_ended.Raise();
  });
  std::thread f_thread([&] { f_result = f->BuildIso(Win("f.iso"), L""); });
  e_thread.join();
  f_thread.join();

  EXPECT_TRUE(e_waited);
  EXPECT_TRUE(f_waited);
  EXPECT_EQ(E_ABORT, e_result);
  EXPECT_EQ(std::vector<std::wstring>{L"gh Aborted"}, e_events.Messages());
  EXPECT_EQ(S_OK, f_result);
  EXPECT_TRUE(f_events.Messages().empty());
  // Every progress event of each names its own build's total.
  const LONG e_total = e_events.events.front().second;
  const LONG f_total = f_events.events.front().second;
  EXPECT_GT(f_total, e_total);
  for (const IsoEvent& event : e_events.events) {
    if (event.type == qviso::ISO_EVENT_PROGRESS) EXPECT_EQ(e_total, event.second);
  }
  for (const IsoEvent& event : f_events.events) {
    if (event.type == qviso::ISO_EVENT_PROGRESS) EXPECT_EQ(f_total, event.second);
  }
  EXPECT_EQ(f_total, f_events.events.back().first);
  EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(dir_.File("f.iso")).size()), f_total * 2048);
  e->Release();
  f->Release();
}

}  // namespace
}  // namespace zztest
