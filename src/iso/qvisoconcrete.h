// IQVIsoConcrete: the IQVIso facade that forwards to one owned
// implementation; IQVIsoGH: the facade the factory hands out.
#ifndef ZARAZOD_SRC_ISO_QVISOCONCRETE_H_
#define ZARAZOD_SRC_ISO_QVISOCONCRETE_H_

#include "iso/qviso.h"
#include "iso/qvisoimpl.h"

namespace qviso {

class IQVIsoConcrete : public IQVIso {
 public:
  // Takes ownership of `pImpl` (null when it could not be made: every
  // operation then answers E_FAIL) and hands it the callback and context.
  IQVIsoConcrete(IQVIsoImpl* pImpl, LPQVISOCALLBACK lpUserCallback,
                 LPVOID lpUserContext);
  IQVIsoConcrete(const IQVIsoConcrete&) = delete;
  IQVIsoConcrete& operator=(const IQVIsoConcrete&) = delete;
  // Frees the implementation, as Release does.
  ~IQVIsoConcrete() override;

  HRESULT BuildIso(const std::wstring& strIsoFilePath,
                   const std::wstring& strBootImageFilePath) override;
  HRESULT BuildIso(const QVIsoPathPairs& vssPaths,
                   const std::wstring& strIsoFilePath,
                   const std::wstring& strBootImageFilePath) override;
  HRESULT AddPath(const std::wstring& strInPath,
                  const std::wstring& strOutPath) override;
  HRESULT RegisterVolumeName(const wchar_t* pszVolName) override;
  void AbortIso() override;
  void Release() override;

  IQVIsoImpl* m_pImpl;
};

class IQVIsoGH : public IQVIsoConcrete {
 public:
  using IQVIsoConcrete::IQVIsoConcrete;
};

}  // namespace qviso

#endif  // ZARAZOD_SRC_ISO_QVISOCONCRETE_H_
