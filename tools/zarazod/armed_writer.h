// A writer lent to one command: the tool's progress printer as its callback
// and Ctrl-C as its cancellation, for as long as the command runs.
#ifndef ZARAZOD_TOOLS_ZARAZOD_ARMED_WRITER_H_
#define ZARAZOD_TOOLS_ZARAZOD_ARMED_WRITER_H_

#include <zarazod/qvwriter.h>

#include "cancel_watch.h"
#include "progress.h"

namespace zarazod {

// Takes the writer's callback and cancellation for the length of a burn and
// gives them back on every path, before the manager deletes the writer.
class Armed final {
 public:
  Armed(qvlib::CQVWriter* writer, ProgressPrinter* printer)
      : writer_(writer), watch_(CancelWatch::Get(printer)) {
    writer_->m_pCallBack = printer;
    watch_.Arm(writer_);
  }
  ~Armed() {
    watch_.Arm(nullptr);
    writer_->m_pCallBack = &writer_->m_defaultCallBack;
  }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;

  bool cancelled() const { return watch_.cancelled(); }

 private:
  qvlib::CQVWriter* const writer_;
  CancelWatch& watch_;
};

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_ARMED_WRITER_H_
