/*
 * Forwards builder calls to one owned implementation, which does the work. The constructor plants
 * the callback and context there, where the build reads them, and AddPath collects pairs there for
 * a later BuildIso. Without an implementation the building and adding calls answer E_FAIL and
 * AbortIso does nothing.
 */
#include "iso/qvisoconcrete.h"

#include <shlwapi.h>

#include <zarazod/qvlog.h>

namespace qviso {

using qvlib::CQVLog;

IQVIsoConcrete::IQVIsoConcrete(IQVIsoImpl* pImpl, LPQVISOCALLBACK lpUserCallback,
                               LPVOID lpUserContext)
    : m_pImpl(pImpl) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(
      L"qviso::IQVIsoConcrete::IQVIsoConcrete( lpUserCallback=%p, "
      L"lpUserContext=%p));",
      reinterpret_cast<void*>(lpUserCallback), lpUserContext);
  if (m_pImpl != NULL) {
    m_pImpl->m_lpUserCallback = lpUserCallback;
    m_pImpl->m_lpUserContext = lpUserContext;
  }
  log->LogExit();
}

IQVIsoConcrete::~IQVIsoConcrete() {
  delete m_pImpl;
  m_pImpl = NULL;
}

HRESULT IQVIsoConcrete::BuildIso(const std::wstring& strIsoFilePath,
                                 const std::wstring& strBootImageFilePath) {
  if (m_pImpl == NULL) return E_FAIL;
  return m_pImpl->BuildIso(strIsoFilePath, strBootImageFilePath);
}

HRESULT IQVIsoConcrete::BuildIso(const QVIsoPathPairs& vssPaths,
                                 const std::wstring& strIsoFilePath,
                                 const std::wstring& strBootImageFilePath) {
  // An empty list is refused before it reaches the implementation, so pairs collected earlier by
  // AddPath survive.
  if (m_pImpl == NULL || vssPaths.empty()) return E_FAIL;
  return m_pImpl->BuildIso(vssPaths, strIsoFilePath, strBootImageFilePath);
}

HRESULT IQVIsoConcrete::AddPath(const std::wstring& strInPath,
                                const std::wstring& strOutPath) {
  if (m_pImpl == NULL) return E_FAIL;
  // A missing input is collected too: the next build checks it again and fails unless it exists by
  // then.
  m_pImpl->m_vssPaths.push_back(QVIsoPathPair(strInPath, strOutPath));
  return PathFileExistsW(strInPath.c_str()) ? S_OK : E_INVALIDARG;
}

HRESULT IQVIsoConcrete::RegisterVolumeName(const wchar_t* pszVolName) {
  if (pszVolName == NULL) return ERROR_INVALID_PARAMETER;
  if (m_pImpl == NULL) return E_FAIL;
  m_pImpl->m_strVolName = pszVolName;
  return m_pImpl->RegisterVolumeName(m_pImpl->m_strVolName);
}

void IQVIsoConcrete::AbortIso() {
  if (m_pImpl == NULL) return;
  // The flag goes first, so that once the event stops the build, BuildIso finds it set and answers
  // E_ABORT.
  m_pImpl->m_bAborted = 1;
  m_pImpl->AbortIso();
}

void IQVIsoConcrete::Release() {
  delete m_pImpl;
  // Null keeps the destructor, run by the next line, from deleting it twice.
  m_pImpl = NULL;
  delete this;
}

}  // namespace qviso
