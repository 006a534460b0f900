// Ctrl-C (SIGINT) and SIGTERM, turned into the library's cancellation.
//
// The library may be holding its log lock or be deep in a write when the
// signal comes, so nothing is done in a signal handler: the signals are
// blocked in every thread and one thread of the watch takes them, then asks
// the armed writer to stop the way a host's second thread does, by setting
// m_bAbort (the wait for media, the image build and the verification look
// at it) and calling UserCancel (the running write). Both are asked again
// every tenth of a second, since the burn job clears m_bAbort between its
// steps and a write may start after the first request. A second signal, or
// a signal while no writer is armed (nothing is under way that could be
// left half done), ends the process at once with status 130.
#ifndef ZARAZOD_TOOLS_ZARAZOD_CANCEL_WATCH_H_
#define ZARAZOD_TOOLS_ZARAZOD_CANCEL_WATCH_H_

#include <atomic>
#include <mutex>

#include <zarazod/qvwriter.h>

#include "progress.h"

namespace zarazod {

class CancelWatch final {
 public:
  // Blocks the signals in the calling thread; call it first thing in main,
  // before any thread exists, so that every later thread inherits the mask.
  static void BlockSignals();

  // The process's watch, started on first use (which names the printer for
  // its notes; it must live as long as the process); the watch lives until
  // the process ends, since its thread may still be waiting when main
  // returns.
  static CancelWatch& Get(ProgressPrinter* printer);

  // The writer to stop; null disarms. The writer must stay alive while it
  // is armed: disarm before the manager deletes its writers.
  void Arm(qvlib::CQVWriter* writer);
  bool cancelled() const { return cancelled_.load(); }

 private:
  explicit CancelWatch(ProgressPrinter* printer);
  void Run();

  ProgressPrinter* const printer_;
  std::mutex lock_;
  qvlib::CQVWriter* writer_ = nullptr;
  std::atomic<bool> cancelled_{false};
};

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_CANCEL_WATCH_H_
