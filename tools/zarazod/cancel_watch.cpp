#include "cancel_watch.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace zarazod {
namespace {

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void CancelWatch::BlockSignals() {
  sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CancelWatch& CancelWatch::Get(ProgressPrinter* printer) {
  static CancelWatch* watch = new CancelWatch(printer);
  return *watch;
}

CancelWatch::CancelWatch(ProgressPrinter* printer) : printer_(printer) {
  std::thread([this] { Run(); }).detach();
}

void CancelWatch::Arm(qvlib::CQVWriter* writer) {
  std::lock_guard<std::mutex> hold(lock_);
  writer_ = writer;
  if (writer_ != nullptr && cancelled_) writer_->m_bAbort = 1;
}

void CancelWatch::Run() {
  sigset_t set = WatchedSignals();
  int signals = 0;
  for (;;) {
    timespec tenth = {0, 100 * 1000 * 1000};
    siginfo_t info;
    if (sigtimedwait(&set, &info, &tenth) > 0) {
      ++signals;
      bool armed;
      {
        std::lock_guard<std::mutex> hold(lock_);
        armed = writer_ != nullptr;
      }
      if (signals >= 2 || !armed) {
        printer_->Warn("zarazod: stopped");
        _exit(130);
      }
      cancelled_ = true;
      printer_->Warn("zarazod: cancelling (press Ctrl-C again to quit at once)");
    }
    if (!cancelled_) continue;
    std::lock_guard<std::mutex> hold(lock_);
    if (writer_ != nullptr) {
      writer_->m_bAbort = 1;
      writer_->UserCancel();
    }
  }
}

}  // namespace zarazod
