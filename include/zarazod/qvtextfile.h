// CQVTextFile: a file that knows whether it holds UTF-16LE text after the
// byte-order mark FF FE.
#ifndef ZARAZOD_QVTEXTFILE_H_
#define ZARAZOD_QVTEXTFILE_H_

#include <zarazod/export.h>
#include <zarazod/qvfile.h>

namespace qvlib {

class ZARAZOD_API CQVTextFile : public CQVFile {
 public:
  // WriteText flags: the low byte chooses the output, bits 0x100 and 0x200
  // the input.
  static constexpr DWORD kOutputAnsi = 0x0;
  static constexpr DWORD kOutputUtf16 = 0x1;
  static constexpr DWORD kInputAnsi = 0x100;
  static constexpr DWORD kInputWide = 0x200;

  explicit CQVTextFile(const wchar_t* path = nullptr);
  ~CQVTextFile() override;

  // CQVFile::Open, then the mark: FF FE sets m_bUnicode and stays read,
  // otherwise the position goes back to the start.
  int Open(DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
           DWORD disposition, DWORD flags, HANDLE templateFile);
  // Opens with GENERIC_WRITE added and CREATE_ALWAYS (truncating), writes
  // FF FE and sets m_bUnicode; 1 when both bytes were written.
  int Create(DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
             DWORD flags, HANDLE templateFile);
  // The characters of `text` as UTF-16LE, without terminator; code 11 when
  // the file is not UTF-16.
  int WriteString(const wchar_t* text);
  // Writes `data` (ANSI with kInputAnsi, wide with kInputWide, else as
  // IsTextUnicode decides over `size` bytes) up to its own terminator, in
  // the form the low byte of `flags` asks for (0 ANSI, 1 or 2 UTF-16LE).
  int WriteText(const void* data, DWORD size, DWORD flags);

  BOOL m_bUnicode;
};

}  // namespace qvlib

#endif  // ZARAZOD_QVTEXTFILE_H_
