/*
 * Runs the build sequence around an implementation's hooks and holds the pairs, the volume name
 * and the abort flag it works on. The BuildIso that takes a list stores it and hands over to the
 * one that takes none, which calls the hooks. The abort flag may be set from another thread
 * meanwhile and is read last, where it overrides the hooks' result.
 */
#include "iso/qvisoimpl.h"

#include <string.h>

#include <zarazod/qvlog.h>

namespace qviso {

using qvlib::CQVLog;

IQVIsoImpl::IQVIsoImpl()
    : m_lpUserCallback(NULL), m_lpUserContext(NULL), m_bAborted(0) {
  memset(m_szVolName, 0, sizeof m_szVolName);
}

IQVIsoImpl::~IQVIsoImpl() {}

HRESULT IQVIsoImpl::BuildIso(const std::wstring& strIsoFilePath,
                             const std::wstring& strBootImageFilePath) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(
      L"DWORD IQVIsoImpl::BuildIso(strIsoFilePath=%s, strBootImageFilePath=%s)",
      strIsoFilePath.c_str(), strBootImageFilePath.c_str());
  // An abort asked for before this point is forgotten; one that arrives later decides the result.
  m_bAborted = 0;
  HRESULT hr = DoCreate();
  if (hr < 0) {
    log->LogError(L"DoCreate() failed : errCode:%d", hr);
  } else if (m_vssPaths.empty()) {
    // Nothing to build: the target is never touched. The abort event stays
    // open; it is reused by the next build or closed with the object.
    return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(E_FAIL)));
  } else {
    hr = DoBuildIso(m_vssPaths, strIsoFilePath, strBootImageFilePath);
    // Runs whether or not the build succeeded, and its result is ignored so that hr still tells
    // how the build went.
    DoRelease();
    if (hr < 0) log->LogError(L"DoBuildIso() failed : errCode:%d", hr);
  }
  // An abort wins, even over a build that completed: the user asked for
  // the image to be given up.
  if (m_bAborted) hr = E_ABORT;
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

HRESULT IQVIsoImpl::BuildIso(const QVIsoPathPairs& vssPaths,
                             const std::wstring& strIsoFilePath,
                             const std::wstring& strBootImageFilePath) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(
      L"DWORD IQVIsoImpl::BuildIso(vssPath, strIsoFilePath=%s, "
      L"strBootImageFilePath=%s)",
      strIsoFilePath.c_str(), strBootImageFilePath.c_str());
  m_bAborted = 0;
  // The new list stays after the build, so a later BuildIso without a list builds these same pairs
  // again.
  m_vssPaths.clear();
  for (const QVIsoPathPair& pair : vssPaths) m_vssPaths.push_back(pair);
  const HRESULT hr = BuildIso(strIsoFilePath, strBootImageFilePath);
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

HRESULT IQVIsoImpl::RegisterVolumeName(const std::wstring& strVolName) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"void CQVIsoGHImpl::RegisterVolumeName(strVolName=%s)",
                strVolName.c_str());
  std::wstring name = strVolName;
  // The terminator counts: a name of 16 characters gives 17 and stays whole, one of 20 gives 21
  // and is cut to 16.
  if (name.size() + 1 > static_cast<size_t>(kVolNameChars)) {
    log->LogWarning(L"Volume name (%s) troncated to %d size", strVolName.c_str(),
                    kVolNameChars);
    name.resize(kVolNameChars - 1);
  }
  HRESULT hr = S_OK;
  if (name.size() + 1 > static_cast<size_t>(kVolNameChars)) {
    hr = E_FAIL;
  } else {
    // The copy below brings no terminator. Clearing the whole buffer supplies it and removes the
    // tail of a longer earlier name.
    memset(m_szVolName, 0, sizeof m_szVolName);
    wmemcpy(m_szVolName, name.data(), name.size());
  }
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

}  // namespace qviso
