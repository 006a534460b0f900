// CQVLog: the file. Naming, creating and heading it (Open), its footer
// (Close), and the write path that every line goes through.
#include <zarazod/qvlog.h>

#include <windows.h>

#include <string_view>

#include "diag/qvlog_line.h"
#include "diag/qvlog_support.h"

namespace qvlib {

using logsupport::AppendFormat;
using logsupport::FormatLocalTime;
using logsupport::LineText;
using logsupport::Lock;

namespace {

constexpr const wchar_t kRule[] =
    L"________________________________________________________________________________\r\n";
constexpr const wchar_t kLongTimeFormat[] = L"%A %Y-%m-%d  at %H:%M:%S";
constexpr const wchar_t kContinued[] = L"Continued from previous log ...\r\n";
constexpr const wchar_t kRotatingFooter[] = L"\r\nrotating log...\r\n";
constexpr std::wstring_view kLineEnd = L"\r\n";
// Names taken by other runs that one open steps past before it gives up.
constexpr int kMaxNameSteps = 10000;

// The log's own handle lets others read, never write.
constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShare = FILE_SHARE_READ;

}  // namespace

bool CQVLog::Open(bool useIni, bool continued) {
  Lock lock(&m_lock);
  ++m_openCount;
  if (!useIni) m_useIni = 0;
  GetLocalTime(&m_openTime);
  if (m_useIni) ReadConfig();

  m_file.SetPath(m_fileName);
  // A name kept from before is reused only by the open file it names.
  const bool named = m_fileName.IsEmpty() || (!m_isOpen && m_file.Exists());
  for (int attempt = 0; named; ++attempt) {
    m_fileName = NextFileName();
    m_file.SetPath(m_fileName);
    // No log is ever lost: a name that another run (the same second, or
    // the virtual clock) already took is stepped past, never truncated.
    // Taking the name exclusively first means no other process can take it
    // between the test and the create below.
    if (m_file.Open(kAccess, kShare, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)) break;
    if (m_file.m_error.m_code != ERROR_FILE_EXISTS || attempt == kMaxNameSteps) {
      m_error.SetError(m_file.m_error.m_code);
      m_isOpen = 0;
      return false;
    }
    ++m_openCount;
  }
  m_file.SetPath(m_fileName);

  if (!named && m_isOpen && m_file.Exists()) {
    // Opened again without a Close: the file stays, and its handle is
    // brought back if forced-flush mode had let it go.
    if (!m_file.IsOpen() &&
        !m_file.Open(kAccess, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
      m_error.SetError(m_file.m_error.m_code);
      return false;
    }
    LONGLONG end = 0;
    m_file.Seek(end, FILE_END);
  } else if (!m_file.Create(kAccess, kShare, nullptr, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    m_error.SetError(m_file.m_error.m_code);
    m_isOpen = 0;
    return false;
  }

  m_lastStamp = _time64(nullptr);
  std::wstring head;
  if (continued) {
    head = kContinued;
  } else {
    head = kRule;
    AppendFormat(head, L"Log started %s \r\n", FormatLocalTime(m_lastStamp, kLongTimeFormat).c_str());
    AppendFormat(head, L"\tUsing qv_log.ini: %d \r\n", m_useIni);
    AppendFormat(head, L"\tLog level: %d \r\n", m_level);
    AppendFormat(head, L"\tForced flush: %d \r\n", m_flush);
    AppendFormat(head, L"\tCompressed: %d \r\n", m_compress);
    AppendFormat(head, L"\tEncrypted: %d \r\n", m_encrypt);
    head += kRule;
  }
  m_file.WriteString(head.c_str());

  if (m_flush) m_file.Close();
  m_isOpen = 1;
  // Said once, in the log's first file: a rotation reads the INI again but
  // continues the same log.
  if (!continued && m_rotateBySize && logsupport::NoSizeLimitGiven(m_maxFileSizeMB)) {
    LogWarning(L"MaxFileSize %d gives no size limit; the log rotates at %d MiB",
               m_maxFileSizeMB, logsupport::kDefaultMaxFileSizeMB);
  }
  return true;
}

std::wstring CQVLog::NextFileName() const {
  std::wstring name =
      m_basePath.IsEmpty() ? logsupport::HostExecutablePath().str() : m_basePath.str();
  AppendFormat(name, L".%04d%02d%02d%02d%02d%02d_%d.log", m_openTime.wYear, m_openTime.wMonth,
               m_openTime.wDay, m_openTime.wHour, m_openTime.wMinute, m_openTime.wSecond,
               m_openCount);
  return name;
}

bool CQVLog::Close(bool rotating) {
  Lock lock(&m_lock);
  if (!m_isOpen || !ReopenIfFlushing()) return false;
  m_lastStamp = _time64(nullptr);
  std::wstring foot;
  if (rotating) {
    foot = kRotatingFooter;
  } else {
    foot = kRule;
    AppendFormat(foot, L"Log ended %s \r\n", FormatLocalTime(m_lastStamp, kLongTimeFormat).c_str());
    foot += kRule;
  }
  m_file.WriteString(foot.c_str());
  m_file.Close();
  m_isOpen = 0;
  m_fileName.Empty();
  return true;
}

int CQVLog::EnsureOpen() {
  Lock lock(&m_lock);
  return ReopenIfFlushing();
}

int CQVLog::ReopenIfFlushing() {
  if (!m_flush) return 1;
  if (!m_file.Open(kAccess, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    m_error.SetError(m_file.m_error.m_code);
    return 0;
  }
  LONGLONG end = 0;
  if (!m_file.Seek(end, FILE_END)) {
    m_error.SetError(m_file.m_error.m_code);
    m_file.Close();
    return 0;
  }
  return 1;
}

void CQVLog::AppendIndent(CQVString& text) {
  for (uint32_t i = 0; i < m_depth; ++i) text += m_indentUnit.c_str();
}

// A text of the caller's gets a line of its own: it may be the thread's
// line itself, which WriteText must not clear under it.
int CQVLog::WriteStamped(const wchar_t* text, BOOL forceFlush) {
  Lock lock(&m_lock);
  LineText line;
  line += text != nullptr ? text : L"";
  return WriteText(line, forceFlush, true);
}

int CQVLog::WriteRaw(const wchar_t* text, BOOL forceFlush) {
  Lock lock(&m_lock);
  LineText line;
  line += text != nullptr ? text : L"";
  return WriteText(line, forceFlush, false);
}

int CQVLog::WriteText(LineText& text, BOOL forceFlush, bool stamped) {
  // The tests in front of CheckRotation only spare its locking when it
  // would do nothing.
  if (m_rotateByDate || m_rotateBySize) CheckRotation();
  if (forceFlush) {
    m_savedFlush = m_flush;
    m_flush = 1;
  }
  int written = 0;
  if (ReopenIfFlushing()) {
    // The stamp is the time of the write, read after the rotation check.
    std::wstring_view out = text.Raw();
    if (stamped) {
      m_lastStamp = _time64(nullptr);
      out = text.Stamped(m_lastStamp);
    }
    // The view ends with the line's string, so it is terminated.
    if (m_file.WriteString(out.data())) {
      written = 1;
    } else {
      m_error.SetError(m_file.m_error.m_code);
    }
    // Even after a failed append the handle goes in forced-flush mode: the
    // file is open only while a line is being written.
    if (m_flush) {
      m_file.Close();
      if (!m_savedFlush) ReopenIfFlushing();
    }
  }
  if (forceFlush) m_flush = m_savedFlush;
  return written;
}

LineText& CQVLog::StartLine() {
  LineText& line = LineText::ForThisThread();
  for (uint32_t i = 0; i < m_depth; ++i) line += m_indentUnit;
  return line;
}

int CQVLog::WriteLine(LineText& line, BOOL forceFlush) {
  if (m_rotateBySize) {
    // The file may reach its limit with the body alone; the line end then
    // goes to the next file, as its own write.
    WriteText(line, forceFlush, true);
    line.Clear();
    line += kLineEnd;
    return WriteText(line, forceFlush, false);
  }
  // Without size rotation nothing can come between the body and its line
  // end (the day is read again only for the next line), so both go out in
  // one write. A text holds only what precedes its first NUL when it is
  // written, so the body is cut there first: the line end must still follow.
  line.CutAtNul();
  line += kLineEnd;
  return WriteText(line, forceFlush, true);
}

}  // namespace qvlib
