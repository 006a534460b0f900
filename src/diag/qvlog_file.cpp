// CQVLog: the file. Naming, creating and heading it (Open), its footer
// (Close), and the write path that every line goes through.
#include <zarazod/qvlog.h>

#include <windows.h>

#include "diag/qvlog_support.h"

namespace qvlib {

using logsupport::AppendFormat;
using logsupport::FormatLocalTime;
using logsupport::Lock;

namespace {

constexpr const wchar_t kRule[] =
    L"________________________________________________________________________________\r\n";
constexpr const wchar_t kLongTimeFormat[] = L"%A %Y-%m-%d  at %H:%M:%S";
constexpr const wchar_t kContinued[] = L"Continued from previous log ...\r\n";
constexpr const wchar_t kRotatingFooter[] = L"\r\nrotating log...\r\n";
constexpr const wchar_t kLineEnd[] = L"\r\n";

// The log's own handle lets others read, never write.
constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShare = FILE_SHARE_READ;

// Per-thread buffers, so that a line costs no allocation once they have
// grown: the indented text of a line, and the stamped text of one write.
std::wstring& IndentedBuffer() {
  thread_local std::wstring text;
  text.clear();
  return text;
}

std::wstring& StampedBuffer() {
  thread_local std::wstring text;
  text.clear();
  return text;
}

}  // namespace

bool CQVLog::Open(bool useIni, bool continued) {
  Lock lock(&m_lock);
  ++m_openCount;
  if (!useIni) m_useIni = 0;
  GetLocalTime(&m_openTime);
  if (m_useIni) ReadConfig();

  if (m_fileName.IsEmpty()) {
    std::wstring name =
        m_basePath.IsEmpty() ? logsupport::HostExecutablePath().str() : m_basePath.str();
    AppendFormat(name, L".%04d%02d%02d%02d%02d%02d_%d.log", m_openTime.wYear, m_openTime.wMonth,
                 m_openTime.wDay, m_openTime.wHour, m_openTime.wMinute, m_openTime.wSecond,
                 m_openCount);
    m_fileName = name;
  }
  m_file.SetPath(m_fileName);

  if (m_isOpen && m_file.Exists()) {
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
  return true;
}

bool CQVLog::Close(bool rotating) {
  Lock lock(&m_lock);
  if (!m_isOpen || !EnsureOpen()) return false;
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

int CQVLog::WriteStamped(const wchar_t* text, BOOL forceFlush) {
  return WriteText(text, forceFlush, true);
}

int CQVLog::WriteRaw(const wchar_t* text, BOOL forceFlush) {
  return WriteText(text, forceFlush, false);
}

int CQVLog::WriteText(const wchar_t* text, BOOL forceFlush, bool stamped) {
  Lock lock(&m_lock);
  // The tests in front of CheckRotation and EnsureOpen only spare their
  // locking when they would do nothing.
  if (m_rotateByDate || m_rotateBySize) CheckRotation();
  if (forceFlush) {
    m_savedFlush = m_flush;
    m_flush = 1;
  }
  int written = 0;
  if (!m_flush || EnsureOpen()) {
    const wchar_t* out = text != nullptr ? text : L"";
    if (stamped) {
      std::wstring& line = StampedBuffer();
      line += L'[';
      m_lastStamp = _time64(nullptr);
      logsupport::AppendLineStamp(line, m_lastStamp);
      line += L"] ";
      line += out;
      out = line.c_str();
    }
    if (m_file.WriteString(out)) {
      written = 1;
    } else {
      m_error.SetError(m_file.m_error.m_code);
    }
    // Even after a failed append the handle goes in forced-flush mode: the
    // file is open only while a line is being written.
    if (m_flush) {
      m_file.Close();
      if (!m_savedFlush) EnsureOpen();
    }
  }
  if (forceFlush) m_flush = m_savedFlush;
  return written;
}

int CQVLog::WriteLine(const std::wstring& body, BOOL forceFlush) {
  std::wstring& text = IndentedBuffer();
  for (uint32_t i = 0; i < m_depth; ++i) text += m_indentUnit;
  text += body;
  if (m_rotateBySize) {
    // The file may reach its limit with the body alone; the line end then
    // goes to the next file, as its own write.
    WriteStamped(text.c_str(), forceFlush);
    return WriteRaw(kLineEnd, forceFlush);
  }
  // Without size rotation nothing can come between the body and its line
  // end (the day is read again only for the next line), so both go out in
  // one write.
  text += kLineEnd;
  return WriteStamped(text.c_str(), forceFlush);
}

}  // namespace qvlib
