// CQVRegistry: reads one string value from the registry.
#ifndef ZARAZOD_SRC_PLATFORM_QVREGISTRY_H_
#define ZARAZOD_SRC_PLATFORM_QVREGISTRY_H_

#include <windows.h>

#include <zarazod/qverror.h>
#include <zarazod/qvstring.h>

namespace qvlib {

class CQVRegistry {
 public:
  CQVRegistry();
  CQVRegistry(const CQVRegistry&) = delete;
  CQVRegistry& operator=(const CQVRegistry&) = delete;
  virtual ~CQVRegistry();

  // Opens subKey below hKey for reading and sets `out` to valueName's data
  // taken as wide text: up to its first terminator, at most the data's
  // length (a value without terminator is taken whole). The value's type
  // is not checked. Returns 1; 0 with the Win32 code in m_error when the
  // key or value cannot be read (ERROR_FILE_NOT_FOUND for a missing one) or
  // memory runs out (ERROR_OUTOFMEMORY). `out` is left alone on failure.
  int ReadString(HKEY hKey, const wchar_t* subKey, const wchar_t* valueName,
                 CQVString& out);

  CQVError m_error;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_PLATFORM_QVREGISTRY_H_
