// CQVLog: the object itself and its line operations. Every line operation
// runs the same frame under m_lock: the open check (code 10), the level
// bit, the rotation check, then one stamped line with its line end.
#include <zarazod/qvlog.h>

#include <windows.h>

#include <exception>
#include <string_view>

#include <zarazod/qvpathstring.h>

#include "diag/qvlog_line.h"
#include "diag/qvlog_support.h"

namespace qvlib {

using logsupport::AppendFormatV;
using logsupport::LastErrorKeeper;
using logsupport::LineText;
using logsupport::Lock;

namespace {

// The line prefixes are nine characters wide, so bodies line up.
// Views, so that appending them measures nothing.
constexpr std::wstring_view kEntering = L"Entering ";
constexpr std::wstring_view kExiting = L"Exiting  ";
constexpr std::wstring_view kWarning = L"Warning: ";
constexpr std::wstring_view kInfo = L"Info:    ";
// Six characters, so error lines do not line up with the nine-wide prefixes. LogError compares
// what it appended with this size to learn whether the format gave any text.
constexpr std::wstring_view kErrorMark = L"  |-> ";
constexpr std::wstring_view kLastErrorText = L". GetLastError() Returned : ";

constexpr DWORD kNotOpenCode = ERROR_BAD_ENVIRONMENT;  // 10

}  // namespace

CQVLog* CQVLog::GetInstance() {
  // The module entry makes the first call while the module loads, before
  // any other code of the module runs; the static's own guard covers
  // hosts that reach the log first from several threads.
  static CQVLog instance;
  return &instance;
}

// The log starts closed and with an empty level mask. BeginLine refuses every line until the log
// is open and the mask has a bit in common with the line's level.
CQVLog::CQVLog()
    : m_flush(0),
      m_savedFlush(0),
      m_isOpen(0),
      m_useIni(0),
      m_level(0),
      m_encrypt(0),
      m_compress(0),
      m_lastStamp(0),
      m_depth(0),
      m_indentUnit(L"  "),
      m_openCount(0),
      m_maxFileSizeMB(logsupport::kDefaultMaxFileSizeMB),
      m_openTime(),
      m_rotateByDate(0),
      m_rotateBySize(0),
      m_logOnlyLatestFunction(0) {
  // The file check below may change the calling thread's last error. The code of the first
  // GetInstance call gets its own value back.
  LastErrorKeeper keep_last_error;
  InitializeCriticalSection(&m_lock);
  CQVPathString ini = logsupport::HostExecutableDirectory();
  ini += L"\\QV_LOG.ini";
  // Only the presence of the file is noted here; nothing is read from it.
  m_useIni = ini.FileExists() ? 1 : 0;
}

CQVLog::~CQVLog() { DeleteCriticalSection(&m_lock); }

void CQVLog::SetLevel(DWORD mask) {
  Lock lock(&m_lock);
  m_level = mask;
}

DWORD CQVLog::GetLevel() {
  Lock lock(&m_lock);
  return m_level;
}

// Sets the base path only; m_fileName keeps its value here.
void CQVLog::SetPath(const wchar_t* path) {
  Lock lock(&m_lock);
  m_basePath = path;
}

// The result is copied while the lock is still held, so a later change of m_fileName does not
// reach the caller's text.
CQVString CQVLog::GetFileName() {
  Lock lock(&m_lock);
  return m_fileName;
}

// Decides whether a line may be written; the caller holds m_lock. A closed log records code 10,
// while a line filtered out by level leaves m_error alone. Rotation comes last, so a refused line
// never rotates the file.
bool CQVLog::BeginLine(DWORD levelBit) {
  if (!m_isOpen) {
    m_error.SetError(kNotOpenCode);
    return false;
  }
  // Only the low eight bits can select a line. With m_level 5, bit 4 gives 5 & 4 = 4 and passes,
  // bit 2 gives 0 and is refused; a bit of 0x100 is refused whatever the mask.
  if ((m_level & levelBit & 0xFF) == 0) return false;
  if (m_rotateByDate || m_rotateBySize) CheckRotation();
  return true;
}

// Shared body of LogWarning and LogInfo. It does not keep the last error itself, so each caller
// holds a LastErrorKeeper around it.
int CQVLog::LogFormatted(DWORD levelBit, std::wstring_view prefix, const wchar_t* format,
                         va_list arguments) {
  try {
    Lock lock(&m_lock);
    if (!BeginLine(levelBit)) return 0;
    LineText& line = StartLine();
    line += prefix;
    // The result is ignored: a format that cannot be filled still gives a line, with the prefix
    // alone.
    line.AppendFormatV(format, arguments);
    return WriteLine(line, m_flush);
  } catch (const std::exception&) {
    return 0;  // logging never stops the caller, not even out of memory
  }
}

int CQVLog::LogError(const wchar_t* format, ...) {
  LastErrorKeeper keep_last_error;
  // Taken before the lock and the line's own work, which could replace the code that is to be
  // reported.
  const DWORD last_error = keep_last_error.saved();
  try {
    Lock lock(&m_lock);
    // Recorded before the level is tested, so the code is kept even when error lines are switched
    // off. On a closed log BeginLine then replaces it with code 10.
    m_error.SetError(last_error);
    if (!BeginLine(LOG_LEVEL_ERROR)) return 0;
    LineText& line = StartLine();
    // The line may already hold indentation, which must not count as text. With 4 characters of
    // it, the mark brings the size to 10; if the format adds nothing, 10 - 4 = 6 equals the mark's
    // size.
    const size_t indented = line.size();
    line += kErrorMark;
    va_list arguments;
    va_start(arguments, format);
    line.AppendFormatV(format, arguments);
    va_end(arguments);
    const bool no_text = line.size() - indented == kErrorMark.size();
    // Neither text nor an error code: the started line is dropped unwritten, and the call still
    // counts as a success.
    if (no_text && last_error == 0) return 1;
    if (last_error != 0) {
      CQVError error;
      error.m_code = last_error;
      line += kLastErrorText;
      line += error.GetErrorText().str();
    }
    return WriteLine(line, m_flush);
  } catch (const std::exception&) {
    return 0;
  }
}

int CQVLog::LogWarning(const wchar_t* format, ...) {
  LastErrorKeeper keep_last_error;
  va_list arguments;
  va_start(arguments, format);
  int result = LogFormatted(LOG_LEVEL_WARNING, kWarning, format, arguments);
  va_end(arguments);
  return result;
}

int CQVLog::LogInfo(const wchar_t* format, ...) {
  LastErrorKeeper keep_last_error;
  va_list arguments;
  va_start(arguments, format);
  int result = LogFormatted(LOG_LEVEL_INFO, kInfo, format, arguments);
  va_end(arguments);
  return result;
}

// Splits the signature at its first parenthesis into a name and a format. "Open(%s, %d)" with
// L"a.txt" and 3 gives the name "Open", the format "%s, %d" and the body "Open : a.txt, 3".
int CQVLog::LogEnter(const wchar_t* signature, ...) {
  LastErrorKeeper keep_last_error;
  try {
    Lock lock(&m_lock);
    if (!BeginLine(LOG_LEVEL_TRACE)) return 0;
    const std::wstring text = signature != nullptr ? signature : L"";
    std::wstring name;
    std::wstring filled;
    va_list arguments;
    va_start(arguments, signature);
    const size_t open = text.find(L'(');
    if (open != std::wstring::npos) {
      name = text.substr(0, open);
      std::wstring format = text.substr(open + 1);
      // The last closing parenthesis ends the format, so inner ones survive: "f(g(%d))" leaves
      // "g(%d)". Without one, the rest of the text is the format.
      const size_t close = format.rfind(L')');
      if (close != std::wstring::npos) format.resize(close);
      AppendFormatV(filled, format.c_str(), arguments);
    } else {
      name = text;
      // Without a parenthesis the whole text is both name and format: "Load %d" with 5 gives "Load
      // %d : Load 5". A text without a percent sign leaves the part behind the colon empty.
      if (text.find(L'%') != std::wstring::npos) AppendFormatV(filled, text.c_str(), arguments);
    }
    va_end(arguments);
    // LogExitLine takes its name from this stack, so the name is pushed whatever WriteLine returns
    // later.
    m_callNames.push_back(name);
    LineText& line = StartLine();
    line += kEntering;
    line += L' ';
    line += name;
    line += L" : ";
    line += filled;
    int result = WriteLine(line, m_flush);
    // Raised after the entry line is written, so that line stands at the outer depth and only what
    // follows is nested.
    ++m_depth;
    return result;
  } catch (const std::exception&) {
    return 0;
  }
}

// Exit lines stand at the depth of their entry line: the depth drops before
// the line is written.
int CQVLog::LogExitLine(const wchar_t* resultFormat, ...) {
  try {
    Lock lock(&m_lock);
    // The stack is tested first: an exit without an entry gives 0 without touching m_error or
    // rotating the file.
    if (m_callNames.empty() || !BeginLine(LOG_LEVEL_TRACE)) return 0;
    // The depth stops at 0. It can reach 0 while names remain, because the stream variants move
    // the depth but not the stack.
    if (m_depth > 0) --m_depth;
    LineText& line = StartLine();
    line += kExiting;
    line += L' ';
    line += m_callNames.back();
    // Popped only after the line has copied the name, since back() refers to the stack's own
    // element.
    m_callNames.pop_back();
    va_list arguments;
    va_start(arguments, resultFormat);
    line.AppendFormatV(resultFormat, arguments);
    va_end(arguments);
    return WriteLine(line, m_flush);
  } catch (const std::exception&) {
    return 0;
  }
}

int CQVLog::LogExit() {
  LastErrorKeeper keep_last_error;
  return LogExitLine(L" ");
}

int CQVLog::LogExitReturn(int value) {
  LastErrorKeeper keep_last_error;
  // The result of the logging is dropped and the value handed through, so a caller can log and
  // return in one statement, even when the log is closed.
  LogExitLine(L" RETURNED %d", value);
  return value;
}

DWORD CQVLog::LogExitReturnHex(DWORD value) {
  LastErrorKeeper keep_last_error;
  LogExitLine(L" RETURNED 0x%x", value);
  return value;
}

const wchar_t* CQVLog::LogExitReturnString(const wchar_t* text) {
  LastErrorKeeper keep_last_error;
  LogExitLine(L" RETURNED %s", text);
  return text;
}

// The caller's forceFlush takes the place of m_flush for this line. The name "n" with 255 gives
// "Variable n=0xff" when hex is set, otherwise "Variable n=255".
int CQVLog::LogVariable(const wchar_t* name, int value, int hex, int forceFlush) {
  LastErrorKeeper keep_last_error;
  try {
    Lock lock(&m_lock);
    if (!BeginLine(LOG_LEVEL_VARIABLE)) return 0;
    LineText& line = StartLine();
    line.AppendFormat(hex ? L"Variable %s=0x%x" : L"Variable %s=%d", name, value);
    return WriteLine(line, forceFlush);
  } catch (const std::exception&) {
    return 0;
  }
}

// Adds the line end before the stamp is taken, so one view covers the whole line. The stream is
// flushed each time, whatever m_flush says, and a stream that is not good afterwards gives 0.
int CQVLog::WriteToStream(std::wostream& stream, LineText& line) {
  line += L"\r\n";
  m_lastStamp = _time64(nullptr);
  stream << line.Stamped(m_lastStamp);
  stream.flush();
  return stream.good() ? 1 : 0;
}

// The stream variants leave the call-name stack alone; diverted to the
// caller's stream they still move the depth, so the file's lines in
// between show the nesting.
int CQVLog::LogEnterToStream(std::wostream& stream, const wchar_t* name) {
  LastErrorKeeper keep_last_error;
  try {
    Lock lock(&m_lock);
    if (!BeginLine(LOG_LEVEL_TRACE)) return 0;
    LineText& line = StartLine();
    line += kEntering;
    line += name != nullptr ? name : L"";
    // The switch chooses only the destination: the open, level and rotation checks have run for
    // the caller's stream too.
    int result = m_logOnlyLatestFunction ? WriteToStream(stream, line) : WriteLine(line, m_flush);
    ++m_depth;
    return result;
  } catch (const std::exception&) {
    return 0;
  }
}

int CQVLog::LogExitToStream(std::wostream& stream, const wchar_t* name,
                            const std::wostringstream& valueStream) {
  return LogExitToStreamText(stream, name, valueStream.str());
}

int CQVLog::LogExitToStream(std::wostream& stream, const wchar_t* name,
                            const std::wstringstream& valueStream) {
  return LogExitToStreamText(stream, name, valueStream.str());
}

int CQVLog::LogExitToStreamText(std::wostream& stream, const wchar_t* name,
                                const std::wstring& value) {
  LastErrorKeeper keep_last_error;
  try {
    Lock lock(&m_lock);
    if (!BeginLine(LOG_LEVEL_TRACE)) return 0;
    if (m_depth > 0) --m_depth;
    LineText& line = StartLine();
    line += kExiting;
    line += name != nullptr ? name : L"";
    if (m_logOnlyLatestFunction) {
      // The caller's stream gets the value right after the name.
      line += value;
      return WriteToStream(stream, line);
    }
    // The file's line carries a label that the stream's lacks: "Run" with the value "7" ends in
    // "Run return value: 7" here and in "Run7" there.
    line += L" return value: ";
    line += value;
    return WriteLine(line, m_flush);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace qvlib
