// CQVXml::SaveFile in its four forms.
#include <string>

#include <zarazod/qvlog.h>

#include "xml/qvxml.h"
#include "xml/qvxml_io.h"

namespace qvlib {
namespace {

CQVLog* Log() { return CQVLog::GetInstance(); }

constexpr int kCompressionLevel = 9;

}  // namespace

// Chooses the form from two flags: with neither compression nor encryption asked for, the file
// gets no header of this library; otherwise SaveFramed puts one in front. A document whose header
// says encrypted therefore stays encrypted when it is saved again.
HRESULT CQVXml::SaveFile(LPCWSTR pstrXMLFile) {
  if (!m_bOpen) {
    Log()->LogError(L"CQVXml::SaveFile m_bOpen=FALSE No File Open ?");
    return E_HANDLE;
  }
  // A document from LoadFromText has no name: a save without one fails.
  const CQVString target =
      pstrXMLFile != nullptr ? CQVString(pstrXMLFile) : m_fileName;
  if (!m_saveCompressed && !m_header.encrypted) return SavePlain(target);
  return SaveFramed(target);
}

HRESULT CQVXml::SavePlain(LPCWSTR target) {
  std::string bytes;
  if (!XmlDumpDocument(m_doc, nullptr, &bytes)) return E_FAIL;
  // A document read from a gzip file is written as one again.
  if (m_doc->compression > 0) {
    // Caps the level at 9: a stored 12 becomes 9, a stored 6 stays 6.
    const int level =
        m_doc->compression > kCompressionLevel ? kCompressionLevel
                                               : m_doc->compression;
    std::string compressed;
    if (!XmlGzipBytes(bytes, level, &compressed)) return E_FAIL;
    bytes.swap(compressed);
  }
  // The file is created only once all bytes are ready, so a failed dump or compression never gets
  // as far as the target.
  XmlFileReplacement file(target);
  if (!file.Create() || !file.Write(bytes.data(), bytes.size()) ||
      !file.Commit()) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CQVXml::SaveFramed(LPCWSTR target) {
  // With SaveFile as caller at least one flag is set, which is why the branch without compression
  // encrypts without asking.
  const bool compressed = m_saveCompressed != FALSE;
  const bool encrypted = m_header.encrypted != 0;
  std::string plain;
  if (!XmlDumpDocument(m_doc, nullptr, &plain)) return E_FAIL;
  if (plain.size() > 0xFFFFFFF0u) return E_FAIL;  // sizes are 32-bit fields

  QVXmlFileHeader header = QVXmlEmptyHeader();
  header.compressed = compressed ? 1 : 0;
  header.encrypted = encrypted ? 1 : 0;
  std::string payload;
  if (compressed) {
    xmlSetDocCompressMode(m_doc, kCompressionLevel);
    std::string gzip;
    if (!XmlGzipBytes(plain, kCompressionLevel, &gzip) ||
        gzip.size() > 0xFFFFFFF0u) {
      return E_FAIL;
    }
    // A 1000-byte document that gzips to 300 bytes gets storedSize 300 in both cases, and
    // firstSaveSize 1000 when encrypted, 300 when not; Encrypt then receives this header by
    // pointer.
    header.storedSize = static_cast<DWORD>(gzip.size());
    // Compressed and encrypted files note the document's uncompressed
    // length here, compressed ones the gzip length.
    header.firstSaveSize =
        static_cast<DWORD>(encrypted ? plain.size() : gzip.size());
    if (encrypted) {
      const HRESULT hr = Encrypt(gzip, target, &header, &payload);
      if (FAILED(hr)) return hr;
    } else {
      payload.swap(gzip);
    }
  } else {
    const HRESULT hr = Encrypt(plain, target, &header, &payload);
    if (FAILED(hr)) return hr;
  }
  // WriteFramed encodes m_header, so it must be replaced first. It keeps the new values even when
  // the write then fails.
  m_header = header;
  return WriteFramed(target, payload, encrypted);
}

HRESULT CQVXml::WriteFramed(LPCWSTR target, const std::string& payload,
                            bool logFailures) {
  XmlFileReplacement file(target);
  if (!file.Create()) {
    // Only encrypted saves log here, and the result differs too: E_HANDLE when logging, E_FAIL for
    // a merely compressed file.
    if (!logFailures) return E_FAIL;
    Log()->LogError(L"CQVXml::SaveFile CreateFile FAILED FileName=%s", target);
    return E_HANDLE;
  }
  BYTE raw[kQVXmlHeaderSize];
  QVXmlEncodeHeader(m_header, raw);
  if (!file.Write(raw, sizeof(raw))) return E_FAIL;
  if (!file.Write(payload.data(), payload.size())) {
    if (logFailures) Log()->LogError(L"CQVXml::SaveFile CQVFile Write FAILED");
    return E_FAIL;
  }
  if (!file.Commit()) {
    if (logFailures) {
      Log()->LogError(L"CQVXml::SaveFile MoveFileEx FAILED FileName=%s",
                      target);
    }
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace qvlib
