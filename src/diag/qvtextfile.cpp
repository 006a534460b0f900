#include <zarazod/qvtextfile.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "platform/qvutf16le.h"

namespace qvlib {
namespace {

constexpr BYTE kMark[2] = {0xFF, 0xFE};
constexpr DWORD kOutputMask = 0xFF;
constexpr DWORD kOutputUtf16Alternative = 0x2;
constexpr size_t kIntMax = static_cast<size_t>(std::numeric_limits<int>::max());

// Every log line passes through WriteText: lines of ordinary length are
// converted on the stack, longer ones into a block of their own that lives
// as long as the buffer.
class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  // Room for `bytes` bytes; null when no memory could be had.
  uint8_t* Get(size_t bytes) {
    if (bytes <= sizeof stack_) return stack_;
    heap_.reset(new (std::nothrow) uint8_t[bytes]);
    return heap_.get();
  }
  static constexpr size_t StackBytes() { return sizeof(stack_); }

 private:
  alignas(wchar_t) uint8_t stack_[4096];
  std::unique_ptr<uint8_t[]> heap_;
};

// UTF-8 takes neither MB_PRECOMPOSED nor WC_DEFAULTCHAR (Windows rejects
// them with ERROR_INVALID_FLAGS), and needs neither: it composes nothing and
// can encode every character.
DWORD ToWideFlags() { return GetACP() == CP_UTF8 ? 0 : MB_PRECOMPOSED; }
DWORD ToAnsiFlags() { return GetACP() == CP_UTF8 ? 0 : WC_DEFAULTCHAR; }

// The code of a failed conversion; never ERROR_SUCCESS, so the failure
// cannot pass for an empty text.
DWORD ConversionError() {
  const DWORD code = GetLastError();
  return code != ERROR_SUCCESS ? code : ERROR_NO_UNICODE_TRANSLATION;
}

// The bytes to write: in the scratch buffer or in the caller's data.
struct Output {
  const void* bytes = nullptr;
  size_t count = 0;
};

// Each returns ERROR_SUCCESS or the code to store.
DWORD WideToUtf16(std::wstring_view text, ScratchBuffer& scratch, Output* out) {
  // A character needs at most two units; measure only when that bound does
  // not fit on the stack.
  size_t needed = text.size() * 4;
  if (needed > ScratchBuffer::StackBytes()) {
    needed = Utf16LeUnits(text) * 2;
  }
  uint8_t* buffer = scratch.Get(needed);
  if (buffer == nullptr) return ERROR_OUTOFMEMORY;
  out->count = EncodeUtf16Le(text, buffer);
  out->bytes = buffer;
  return ERROR_SUCCESS;
}

DWORD WideToAnsi(std::wstring_view text, ScratchBuffer& scratch, Output* out) {
  if (text.size() > kIntMax) return ERROR_INVALID_PARAMETER;
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_ACP, ToAnsiFlags(), text.data(),
                                         length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return ConversionError();
  uint8_t* buffer = scratch.Get(static_cast<size_t>(needed));
  if (buffer == nullptr) return ERROR_OUTOFMEMORY;
  const int converted = WideCharToMultiByte(
      CP_ACP, ToAnsiFlags(), text.data(), length,
      reinterpret_cast<char*>(buffer), needed, nullptr, nullptr);
  if (converted <= 0) return ConversionError();
  out->count = static_cast<size_t>(converted);
  out->bytes = buffer;
  return ERROR_SUCCESS;
}

DWORD AnsiToUtf16(std::string_view text, ScratchBuffer& scratch, Output* out) {
  if (text.size() > kIntMax) return ERROR_INVALID_PARAMETER;
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_ACP, ToWideFlags(), text.data(),
                                         length, nullptr, 0);
  if (needed <= 0) return ConversionError();
  std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[needed]);
  if (!wide) return ERROR_OUTOFMEMORY;
  const int converted = MultiByteToWideChar(CP_ACP, ToWideFlags(), text.data(),
                                            length, wide.get(), needed);
  if (converted <= 0) return ConversionError();
  return WideToUtf16(
      std::wstring_view(wide.get(), static_cast<size_t>(converted)), scratch,
      out);
}

// The end of every write: the code of a failed conversion is stored,
// converted bytes are written.
int WriteOutput(CQVFile& file, DWORD code, const Output& out) {
  if (code == ERROR_SUCCESS && out.count > std::numeric_limits<DWORD>::max()) {
    code = ERROR_INVALID_PARAMETER;
  }
  if (code != ERROR_SUCCESS) {
    file.m_error.SetError(code);
    return 0;
  }
  if (out.count == 0) {
    file.m_error.SetError(ERROR_SUCCESS);
    return 1;
  }
  return file.Write(out.bytes, static_cast<DWORD>(out.count), nullptr);
}

}  // namespace

CQVTextFile::CQVTextFile(const wchar_t* path) : CQVFile(path), m_bUnicode(0) {}

CQVTextFile::~CQVTextFile() = default;

int CQVTextFile::Open(DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                      DWORD disposition, DWORD flags, HANDLE templateFile) {
  m_bUnicode = 0;
  if (!CQVFile::Open(access, share, security, disposition, flags,
                     templateFile)) {
    return 0;
  }
  BYTE mark[2] = {0, 0};
  DWORD read = 0;
  // The mark goes into this frame's own array, which needs none of the
  // probing that Read gives a caller's buffer: the log reopens its file
  // for every line in forced-flush mode, and the probe would cost system
  // calls each time. A handle without read access cannot show its mark:
  // it counts as a file without one.
  const BOOL readOk = ReadFile(m_hFile, mark, sizeof mark, &read, nullptr);
  m_error.SetError(readOk ? ERROR_SUCCESS : GetLastError());
  if (readOk && read == sizeof mark && mark[0] == kMark[0] &&
      mark[1] == kMark[1]) {
    m_bUnicode = 1;
    return 1;
  }
  LONGLONG start = 0;
  return Seek(start, FILE_BEGIN);
}

int CQVTextFile::Create(DWORD access, DWORD share,
                        LPSECURITY_ATTRIBUTES security, DWORD flags,
                        HANDLE templateFile) {
  if (!Open(access | GENERIC_WRITE, share, security, CREATE_ALWAYS, flags,
            templateFile)) {
    return 0;
  }
  DWORD written = 0;
  if (!Write(kMark, sizeof kMark, &written)) return 0;
  if (written != sizeof kMark) {
    // Half a mark would make the file unreadable as UTF-16.
    m_error.SetError(ERROR_WRITE_FAULT);
    return 0;
  }
  m_bUnicode = 1;
  return 1;
}

// What WriteText does for wide input and UTF-16 output, without measuring
// the text twice: every log line comes this way.
int CQVTextFile::WriteString(const wchar_t* text) {
  if (!m_bUnicode) {
    m_error.SetError(ERROR_BAD_FORMAT);
    return 0;
  }
  if (text == nullptr) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  const std::wstring_view view(text);
  if (view.empty()) {
    m_error.SetError(ERROR_SUCCESS);
    return 1;
  }
  ScratchBuffer scratch;
  Output out;
  const DWORD code = WideToUtf16(view, scratch, &out);
  return WriteOutput(*this, code, out);
}

int CQVTextFile::WriteText(const void* data, DWORD size, DWORD flags) {
  if (data == nullptr) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  if (size == 0) {
    m_error.SetError(ERROR_SUCCESS);
    return 1;
  }
  const DWORD output = flags & kOutputMask;
  if (output != kOutputAnsi && output != kOutputUtf16 &&
      output != kOutputUtf16Alternative) {
    m_error.SetError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const bool toUtf16 = output != kOutputAnsi;
  bool wideInput;
  if (flags & kInputAnsi) {
    wideInput = false;
  } else if (flags & kInputWide) {
    wideInput = true;
  } else {
    const int probed =
        static_cast<int>(static_cast<size_t>(size) > kIntMax ? kIntMax : size);
    wideInput = IsTextUnicode(data, probed, nullptr) != FALSE;
  }

  // The length comes from the text's own terminator, not from `size`.
  ScratchBuffer scratch;
  Output out;
  DWORD code = ERROR_SUCCESS;
  if (wideInput) {
    const std::wstring_view text(static_cast<const wchar_t*>(data));
    if (!text.empty()) {
      code = toUtf16 ? WideToUtf16(text, scratch, &out)
                     : WideToAnsi(text, scratch, &out);
    }
  } else {
    const std::string_view text(static_cast<const char*>(data));
    if (!text.empty()) {
      if (toUtf16) {
        code = AnsiToUtf16(text, scratch, &out);
      } else {
        out.bytes = text.data();
        out.count = text.size();
      }
    }
  }
  return WriteOutput(*this, code, out);
}

}  // namespace qvlib
