// CQVFile: a Win32 file handle with its path and error record.
#ifndef ZARAZOD_QVFILE_H_
#define ZARAZOD_QVFILE_H_

#include <zarazod/export.h>
#include <zarazod/qverror.h>
#include <zarazod/qvstring.h>
#include <zarazod/wintypes.h>

namespace qvlib {

// Every operation returns 1 or 0 and stores its outcome in m_error (0 for
// success), which also sets the thread's last error. Besides the system's
// codes: 6 closing a closed file; 114 reading, writing or seeking while
// closed; 111 a read into memory that cannot be written; 160 a null path or
// result; 123 an empty path or one longer than 65,535 characters. Not
// locked: one thread at a time.
class ZARAZOD_API CQVFile {
 public:
  static constexpr int kMaxPathLength = 65535;

  explicit CQVFile(const wchar_t* path = nullptr);
  CQVFile(const CQVFile&) = delete;
  CQVFile& operator=(const CQVFile&) = delete;
  // Closes an open handle and forgets the path.
  virtual ~CQVFile();

  int SetPath(const wchar_t* path);
  // Closes an open handle first, then CreateFileW on the stored path with
  // exactly these arguments.
  int Open(DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
           DWORD disposition, DWORD flags, HANDLE templateFile);
  int Close();
  int Read(void* buffer, DWORD count, DWORD* read);
  int Write(const void* buffer, DWORD count, DWORD* written);
  // Moves by `offset` (FILE_BEGIN, FILE_CURRENT, FILE_END); on success the
  // new position is written back into `offset`.
  int Seek(LONGLONG& offset, DWORD method);
  // Works on a closed file with a stored path too (directories included).
  int GetInformation(BY_HANDLE_FILE_INFORMATION* info);
  // The size in bytes, or -1.
  LONGLONG GetSize();
  int Exists();
  int IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

  CQVError m_error;
  HANDLE m_hFile;
  CQVString m_strPath;
};

}  // namespace qvlib

#endif  // ZARAZOD_QVFILE_H_
