/*
 * The level mask is set before Open, whose outcome is not checked.
 */
#include <zarazod/qvlog.h>

#include "module/module_entry.h"

namespace qvlib {

void StartProcessLog() {
  CQVLog* log = CQVLog::GetInstance();
  log->SetLevel(0x3F);
  log->Open(true, false);
}

}  // namespace qvlib
