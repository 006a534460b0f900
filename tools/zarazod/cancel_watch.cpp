/*
 * Runs one detached thread that turns cancel requests into a stop of the armed writer. Run calls
 * the writer while holding lock_, which Arm also takes, so once Arm(nullptr) returns the thread is
 * done with that writer.
 */
#include "cancel_watch.h"

#include <cstdlib>

#include <thread>

#include "cancel_requests.h"

namespace zarazod {

void CancelWatch::BlockSignals() { PrepareCancelRequests(); }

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
  // cancelled_ is not cleared again, so a writer armed after the request is told to abort at once.
  if (writer_ != nullptr && cancelled_) writer_->m_bAbort = 1;
}

void CancelWatch::Run() {
  int signals = 0;
  for (;;) {
    if (WaitForCancelRequest()) {
      ++signals;
      bool armed;
      {
        std::lock_guard<std::mutex> hold(lock_);
        armed = writer_ != nullptr;
      }
      if (signals >= 2 || !armed) {
        printer_->Warn("zarazod: stopped");
        std::_Exit(130);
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
