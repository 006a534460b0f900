// CQVWin64OS: whether the process runs under WOW64, and switching WOW64's
// file-system redirection off and on.
#ifndef ZARAZOD_SRC_PLATFORM_QVWIN64OS_H_
#define ZARAZOD_SRC_PLATFORM_QVWIN64OS_H_

#include <windows.h>

#include <zarazod/qverror.h>

namespace qvlib {

// The WOW64 functions are looked up at run time in "kernel32", so the same
// code runs where they do not exist; where they do not (every system
// without WOW64, POSIX hosts among them) IsWow64 is 0, DisableFsRedirection
// 0 and EnableFsRedirection 1. Redirection is a per-thread state: enable it
// again from the thread that disabled it.
class CQVWin64OS {
 public:
  CQVWin64OS();
  CQVWin64OS(const CQVWin64OS&) = delete;
  CQVWin64OS& operator=(const CQVWin64OS&) = delete;
  virtual ~CQVWin64OS();

  // 1 only when IsWow64Process exists, succeeds for this process and says
  // it runs under WOW64.
  int IsWow64();
  // 0 without WOW64 or without the function; else its result, keeping the
  // old state in m_oldValue.
  int DisableFsRedirection();
  // 1 without WOW64; else 1 when redirection was switched back on (then
  // m_oldValue is cleared), 0 when the function is missing or fails.
  int EnableFsRedirection();

  PVOID m_oldValue;
  CQVError m_error;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_PLATFORM_QVWIN64OS_H_
