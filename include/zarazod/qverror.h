// CQVError: the error record that the module's classes embed.
#ifndef ZARAZOD_QVERROR_H_
#define ZARAZOD_QVERROR_H_

#include <zarazod/export.h>
#include <zarazod/qvstring.h>
#include <zarazod/wintypes.h>

namespace qvlib {

// Keeps the code of the last outcome: a Win32 error code, or one of the
// module's own codes, marked by kPrivateCodeBit.
class ZARAZOD_API CQVError {
 public:
  static constexpr DWORD kPrivateCodeBit = 0x10000000;

  CQVError();
  virtual ~CQVError();

  // Stores the code, sets it as the thread's last error, returns 1.
  int SetError(DWORD code);
  // The text of m_code: the system message for Win32 codes (kept as it
  // comes, line break included), string resource (code - kPrivateCodeBit) of
  // the module "CQVError.dll" for private codes; empty when there is none.
  CQVString GetErrorText();

  DWORD m_code;
};

}  // namespace qvlib

#endif  // ZARAZOD_QVERROR_H_
