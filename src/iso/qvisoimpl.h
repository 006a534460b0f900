// IQVIsoImpl: what every image-builder implementation shares behind the
// IQVIso facade: the collected pairs, the volume name, the user callback and
// the abort flag, and the build sequence around the implementation's hooks.
#ifndef ZARAZOD_SRC_ISO_QVISOIMPL_H_
#define ZARAZOD_SRC_ISO_QVISOIMPL_H_

#include <windows.h>

#include <atomic>
#include <string>

#include "iso/qviso.h"

namespace qviso {

class IQVIsoImpl {
 public:
  static constexpr int kVolNameChars = 17;  // 16 characters and a terminator

  IQVIsoImpl();
  IQVIsoImpl(const IQVIsoImpl&) = delete;
  IQVIsoImpl& operator=(const IQVIsoImpl&) = delete;
  virtual ~IQVIsoImpl();

  // Writes the image of `vssPaths` to `strIsoTarget`; negative on failure.
  virtual HRESULT DoBuildIso(const QVIsoPathPairs& vssPaths,
                             const std::wstring& strIsoTarget,
                             const std::wstring& strBootFile) = 0;
  // Acquire and give back what one build needs (the abort event).
  virtual HRESULT DoCreate() = 0;
  virtual HRESULT DoRelease() = 0;
  // Any thread: asks a running build to stop.
  virtual void AbortIso() = 0;

  // The build sequence: clears the abort flag, DoCreate, DoBuildIso over
  // m_vssPaths, DoRelease; E_FAIL without pairs, E_ABORT after an abort.
  HRESULT BuildIso(const std::wstring& strIsoFilePath,
                   const std::wstring& strBootImageFilePath);
  // Replaces m_vssPaths by a copy of `vssPaths`, then builds as above.
  HRESULT BuildIso(const QVIsoPathPairs& vssPaths,
                   const std::wstring& strIsoFilePath,
                   const std::wstring& strBootImageFilePath);
  // Keeps the first 16 characters of the name in m_szVolName.
  HRESULT RegisterVolumeName(const std::wstring& strVolName);

  LPQVISOCALLBACK m_lpUserCallback;
  LPVOID m_lpUserContext;
  // Written by an aborting thread, read by the building one.
  std::atomic<BOOL> m_bAborted;
  QVIsoPathPairs m_vssPaths;
  std::wstring m_strVolName;
  wchar_t m_szVolName[kVolNameChars];
};

static_assert(sizeof(std::atomic<BOOL>) == 4, "the abort flag is 32 bits wide");

}  // namespace qviso

#endif  // ZARAZOD_SRC_ISO_QVISOIMPL_H_
