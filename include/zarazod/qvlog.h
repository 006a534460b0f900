// CQVLog: the module's single, process-wide diagnostic log.
#ifndef ZARAZOD_QVLOG_H_
#define ZARAZOD_QVLOG_H_

#include <stdarg.h>

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <zarazod/export.h>
#include <zarazod/qverror.h>
#include <zarazod/qvstring.h>
#include <zarazod/qvtextfile.h>
#include <zarazod/wintypes.h>

namespace qvlib {

namespace logsupport {
// The text of a line as the log builds it; defined with the log's sources.
class LineText;
}  // namespace logsupport

// Level bits: each kind of line belongs to one bit of the mask.
constexpr DWORD LOG_LEVEL_ERROR = 0x01;
constexpr DWORD LOG_LEVEL_WARNING = 0x02;
constexpr DWORD LOG_LEVEL_TRACE = 0x04;
constexpr DWORD LOG_LEVEL_INFO = 0x08;
constexpr DWORD LOG_LEVEL_VARIABLE = 0x20;

// One UTF-16LE file of time-stamped lines, named after the host executable
// (or a configured base) with the time of opening and a sequence number,
// configured by QV_LOG.INI beside the host executable and rotated by date or
// size. Any thread may log: every line is written whole under a re-entrant
// lock, and logging never throws nor stops the caller; a line that cannot
// be written is lost and reported only by the 0 result. Line operations
// leave the thread's last error as the caller had it, so a caller can log a
// failure and then read its code.
class ZARAZOD_API CQVLog {
 public:
  // The single object, built on the first call (the module entry makes it)
  // and destroyed at process exit.
  static CQVLog* GetInstance();

  // Hosts use GetInstance; tests may make private instances.
  CQVLog();
  CQVLog(const CQVLog&) = delete;
  CQVLog& operator=(const CQVLog&) = delete;
  // Releases the file and the lock; writes no footer.
  virtual ~CQVLog();

  // printf-style wide formats (Windows conventions). 1 when the line was
  // written, else 0. LogError adds the text of the thread's last error.
  int LogError(const wchar_t* format, ...);
  int LogWarning(const wchar_t* format, ...);
  int LogInfo(const wchar_t* format, ...);
  // "Name(argument format)" and its values; the entry line stands at the
  // caller's depth, the lines of the traced function one level deeper.
  int LogEnter(const wchar_t* signature, ...);
  // Each returns what it was given.
  int LogExit();
  int LogExitReturn(int value);
  DWORD LogExitReturnHex(DWORD value);
  const wchar_t* LogExitReturnString(const wchar_t* text);
  int LogVariable(const wchar_t* name, int value, int hex, int forceFlush);
  int LogEnterToStream(std::wostream& stream, const wchar_t* name);
  int LogExitToStream(std::wostream& stream, const wchar_t* name,
                      const std::wostringstream& valueStream);
  int LogExitToStream(std::wostream& stream, const wchar_t* name,
                      const std::wstringstream& valueStream);

  void SetLevel(DWORD mask);
  DWORD GetLevel();
  // The base of the file names; empty means the host executable's path.
  void SetPath(const wchar_t* path);
  // The current file's full name; empty while no file is open.
  CQVString GetFileName();

  // Names, creates and heads a new file (or, continued, the next file of a
  // rotation). True when a file is open afterwards.
  bool Open(bool useIni, bool continued);
  // Writes the footer and closes the file. True when a file was closed.
  bool Close(bool rotating);
  // Reads the "log" section of QV_LOG.INI beside the host executable.
  bool ReadConfig();
  // Rotates by date and by size as configured; runs before every write.
  void CheckRotation();

  CQVError m_error;
  CQVString m_basePath;
  CQVString m_fileName;
  std::vector<std::wstring> m_callNames;
  BOOL m_flush;
  BOOL m_savedFlush;
  BOOL m_isOpen;
  BOOL m_useIni;
  DWORD m_level;
  BOOL m_encrypt;
  BOOL m_compress;
  CRITICAL_SECTION m_lock;
  CQVTextFile m_file;
  int64_t m_lastStamp;
  uint32_t m_depth;
  std::wstring m_indentUnit;
  int32_t m_openCount;
  int32_t m_maxFileSizeMB;
  SYSTEMTIME m_openTime;
  BYTE m_rotateByDate;
  BYTE m_rotateBySize;
  BYTE m_logOnlyLatestFunction;

 protected:
  // The write path, under m_lock: rotation check, reopening in forced-flush
  // mode, the append, the flush. WriteStamped puts "[local time] " first;
  // WriteRaw writes the text as it is. forceFlush flushes this one write
  // even outside forced-flush mode. 1 when the text was written.
  int WriteStamped(const wchar_t* text, BOOL forceFlush);
  int WriteRaw(const wchar_t* text, BOOL forceFlush);
  // In forced-flush mode opens the existing file again (sharing read only)
  // and moves to its end; otherwise nothing. 0 with the file's code in
  // m_error when the file cannot be opened.
  int EnsureOpen();
  // Appends m_indentUnit m_depth times.
  void AppendIndent(CQVString& text);

 private:
  // Steps shared by every line operation; the caller holds m_lock. False
  // (nothing to write) when the log is closed, which stores code 10, or when
  // `levelBit` is off; otherwise the rotation check has run.
  bool BeginLine(DWORD levelBit);
  // The file name for m_openTime and m_openCount, after the base path.
  std::wstring NextFileName() const;
  // The calling thread's line, emptied and indented to the current depth;
  // the caller holds m_lock and appends the body.
  logsupport::LineText& StartLine();
  // Writes `line` with the line end as one stamped line; the caller holds
  // m_lock. The result is that of the last write.
  int WriteLine(logsupport::LineText& line, BOOL forceFlush);
  // The write path behind WriteStamped (`stamped`) and WriteRaw, for a
  // caller that holds m_lock already: every line takes the lock once.
  int WriteText(logsupport::LineText& text, BOOL forceFlush, bool stamped);
  // EnsureOpen for a caller that holds m_lock.
  int ReopenIfFlushing();
  int LogFormatted(DWORD levelBit, std::wstring_view prefix,
                   const wchar_t* format, va_list arguments);
  // The LogExit family: with a non-empty call-name stack, pops it and
  // writes "Exiting  ", the name and `resultFormat` filled. 1 when written.
  int LogExitLine(const wchar_t* resultFormat, ...);
  int LogExitToStreamText(std::wostream& stream, const wchar_t* name,
                          const std::wstring& value);
  // "[stamp] " and `line` (indented already) with CR LF to the caller's
  // stream, which is flushed; the caller holds m_lock.
  int WriteToStream(std::wostream& stream, logsupport::LineText& line);
};

}  // namespace qvlib

#endif  // ZARAZOD_QVLOG_H_
