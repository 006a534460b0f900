#include <zarazod/qverror.h>

#include <windows.h>

namespace qvlib {
namespace {

// Texts are looked up into a buffer of this many characters, as the system
// lookups are sized on Windows.
constexpr int kTextCapacity = 260;

// The module that holds the texts of the private codes. It is never loaded
// by this module: a host that wants the texts loads it itself.
constexpr const wchar_t* kPrivateTextModule = L"CQVError.dll";

}  // namespace

CQVError::CQVError() : m_code(0) {}

CQVError::~CQVError() = default;

int CQVError::SetError(DWORD code) {
  m_code = code;
  SetLastError(code);
  return 1;
}

CQVString CQVError::GetErrorText() {
  // The log explains the thread's last error with this text and may still
  // need that error afterwards: the lookups below must not change it.
  const DWORD savedLastError = GetLastError();
  wchar_t buffer[kTextCapacity] = {};
  int length = 0;
  if (m_code & kPrivateCodeBit) {
    // When the module is absent the handle is null, which names the
    // process's executable.
    HMODULE module = GetModuleHandleW(kPrivateTextModule);
    length =
        LoadStringW(module, m_code - kPrivateCodeBit, buffer, kTextCapacity);
  } else {
    length = static_cast<int>(FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        m_code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
        kTextCapacity, nullptr));
  }
  SetLastError(savedLastError);
  CQVString text;
  if (length > 0) {
    if (length > kTextCapacity) length = kTextCapacity;
    text = std::wstring(buffer, static_cast<size_t>(length));
  }
  return text;
}

}  // namespace qvlib
