// CQVLog: QV_LOG.INI beside the host executable, and rotation to a new file
// by day of the month or by size.
#include <zarazod/qvlog.h>

#include <windows.h>

#include "diag/qvini.h"
#include "diag/qvlog_support.h"

namespace qvlib {

using logsupport::Lock;

namespace {

constexpr const wchar_t kSection[] = L"log";
constexpr DWORD kNoLogSection = ERROR_NOT_FOUND;  // 1168

// A present 0/1 key: any other text gives 0.
void ReadFlag(CQVIni& ini, const wchar_t* key, BYTE& flag) {
  bool value = false;
  if (ini.GetBool(kSection, key, value)) flag = value ? 1 : 0;
}

// A present key whose text holds no number reads as the default; a missing
// key leaves the value alone.
void ReadNumber(CQVIni& ini, const wchar_t* key, int32_t& number) {
  LONG value = 0;
  if (ini.GetLong(kSection, key, value)) number = value;
}

// A missing key gives `missing`; a present key whose text holds no number
// leaves the value as it was.
template <typename T>
void ReadNumberOr(CQVIni& ini, const wchar_t* key, T& number, LONG missing) {
  LONG value = static_cast<LONG>(number);
  ini.GetLong(kSection, key, value, missing);
  number = static_cast<T>(value);
}

}  // namespace

bool CQVLog::ReadConfig() {
  Lock lock(&m_lock);
  CQVString path = logsupport::HostExecutableDirectory();
  path += L"\\QV_LOG.INI";
  CQVIni ini;
  if (!ini.Load(path.GetString())) return false;
  if (!ini.HasSection(kSection)) {
    m_error.SetError(kNoLogSection);
    return false;
  }
  std::wstring base;
  if (ini.GetString(kSection, L"path", base)) m_basePath = base;
  ReadNumber(ini, L"MaxFileSize", m_maxFileSizeMB);
  ReadFlag(ini, L"rotateByDate", m_rotateByDate);
  ReadFlag(ini, L"LogOnlyLatestFunction", m_logOnlyLatestFunction);
  ReadFlag(ini, L"rotateBySize", m_rotateBySize);
  ReadNumberOr(ini, L"loglevel", m_level, 1);
  ReadNumberOr(ini, L"flush", m_flush, 0);
  m_savedFlush = m_flush;
  ReadNumberOr(ini, L"encrypt", m_encrypt, 0);
  ReadNumberOr(ini, L"compress", m_compress, 0);
  return true;
}

void CQVLog::CheckRotation() {
  Lock lock(&m_lock);
  // Reading the clock changes nothing, so without rotation it is skipped.
  if (!m_rotateByDate && !m_rotateBySize) return;
  if (m_rotateByDate) {
    // Only the day of the month counts: the 5th of January and the 5th of
    // February are the same day here. The local time is read only for
    // this test, since it runs before every write.
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (now.wDay != m_openTime.wDay) {
      Close(true);
      Open(m_useIni != 0, true);
    }
  }
  if (m_rotateBySize) {
    const LONGLONG size = m_file.GetSize();
    const uint32_t limit = logsupport::SizeLimitBytes(m_maxFileSizeMB);
    if (size >= 0 && size >= static_cast<LONGLONG>(limit)) {
      Close(true);
      Open(m_useIni != 0, true);
    }
  }
}

}  // namespace qvlib
