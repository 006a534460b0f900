// CQVWriter: the burn job, its image building step and the verification of
// the burned disc.
#include <windows.h>

#include <string>

#include <zarazod/qvlog.h>
#include <zarazod/qvwriter.h>

#include "core/qvwriter_relays.h"
#include "core/qvwriter_sources.h"
#include "iso/qviso.h"
#include "verify/qvverif.h"

namespace qvlib {

namespace {

// The builder's one implementation: the mastering kit.
constexpr int kIsoImplMasteringKit = 1;

// After a burn the drive may still be closing the disc or re-reading it;
// each look at it takes a second, so this waits about twenty seconds.
constexpr int kDriveReadyAttempts = 20;

// What WaitForDriveIsAvailable answers for a drive that responds.
constexpr LONG kDriveReady = 0;

// Hosts may pass null for "no boot image" or "no name"; the builder takes
// texts, and an empty one means none.
std::wstring Text(const wchar_t* text) {
  return text != NULL ? std::wstring(text) : std::wstring();
}

// Image.iso in the writer's temporary folder; a folder given with its
// trailing backslash names the same file as one given without it.
std::wstring TemporaryImagePath(const CQVString& folder) {
  std::wstring path = folder.str();
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  path += L"\\Image.iso";
  return path;
}

}  // namespace

HRESULT CQVWriter::DoBurn(const PathList& sources,
                          const PathList& destinations,
                          const wchar_t* bootImage,
                          const wchar_t* volumeName) {
  if (sources.size() != destinations.size()) return E_INVALIDARG;

  if (m_nBurnMethod == 1) {
    if (SupportsBurnOnTheFly() < 0) return E_NOTIMPL;
    const HRESULT checked = CheckBurnSources(this, sources, destinations);
    if (FAILED(checked)) return checked;
    return BurnOnTheFly(sources, destinations, bootImage, volumeName);
  }

  const std::wstring isoPath = TemporaryImagePath(m_strTempFolder);
  HRESULT hr = BuildISOImage(sources, destinations, bootImage, volumeName,
                             isoPath.c_str());
  // The disc is always closed: the image is a whole file system, with
  // nothing to append to it later.
  if (hr >= 0) hr = BurnISOImage(isoPath.c_str(), true);
  // A failed build or write keeps the image, so that the failure can be
  // looked into or the image written again by hand.
  if (hr >= 0 && m_bDeleteIsoAfterSuccess) DeleteFileW(isoPath.c_str());
  return hr;
}

HRESULT CQVWriter::DoBuildISOImage(const PathList& sources,
                                   const PathList& destinations,
                                   const wchar_t* bootImage,
                                   const wchar_t* volumeName,
                                   const wchar_t* isoPath) {
  CQVLog* log = CQVLog::GetInstance();
  const std::wstring target = Text(isoPath);
  if (m_bDeleteIsoAfterSuccess) {
    log->LogInfo(L"delete iso image file after success: %s", target.c_str());
  } else {
    log->LogInfo(L"letting iso image file after success: %s", target.c_str());
  }
  // The pairs are matched by index; a sub-class calling this directly must
  // not make the loop read past the end of the shorter list.
  if (sources.size() != destinations.size()) {
    log->LogError(L"CQVWriter::DoBuildISOImage %d sources but %d destinations",
                  static_cast<int>(sources.size()),
                  static_cast<int>(destinations.size()));
    return E_INVALIDARG;
  }

  KeepCheckedTree keep;
  const HRESULT checked = CheckBurnSources(this, sources, destinations);
  if (FAILED(checked)) return checked;

  qviso::IQVIso* builder =
      qviso::CreateIsoBuilder(kIsoImplMasteringKit, WriterIsoBuilderRelay, this);
  if (builder == NULL) {
    log->LogError(L"CQVWriter::DoBuildISOImage CreateIsoBuilder FAILED");
    return E_OUTOFMEMORY;
  }

  HRESULT hr = S_OK;
  for (size_t i = 0; i < sources.size() && hr >= 0; ++i) {
    hr = builder->AddPath(sources[i], destinations[i]);
  }
  // 87 for a null name is not negative: the build goes on with the
  // builder's default name.
  if (hr >= 0) hr = builder->RegisterVolumeName(volumeName);
  if (hr >= 0) hr = builder->BuildIso(target, Text(bootImage));

  builder->Release();
  return hr;
}

HRESULT CQVWriter::DoVerify(const PathList& sources,
                            const PathList& destinations) {
  CQVVerif verif;

  // Only a drive that answers counts: the readiness check reports "not
  // ready" with a positive value, and a positive result here would pass
  // for a verified disc. Twenty unready answers are a failure.
  LONG ready = kDriveReady;
  bool available = false;
  for (int attempt = 0; attempt < kDriveReadyAttempts && !available;
       ++attempt) {
    Notify(WRITER_EVENT_VERIFY_WAIT_DRIVE);
    ready = WaitForDriveIsAvailable(m_cDriveLetter);
    available = ready == kDriveReady;
  }
  if (!available) {
    CQVLog::GetInstance()->LogError(
        L"CQVWriter::DoVerify drive %c: not ready after %d attempts (%d)",
        m_cDriveLetter != 0 ? m_cDriveLetter : L'?', kDriveReadyAttempts,
        static_cast<int>(ready));
    // A failure of the check itself is passed on as it came.
    return ready < 0 ? static_cast<HRESULT>(ready)
                     : HRESULT_FROM_WIN32(ERROR_NOT_READY);
  }

  Notify(WRITER_EVENT_VERIFY_WAIT_DRIVE);
  return verif.VerifyBurning(m_cDriveLetter, WriterVerifyRelay, this, sources,
                             destinations);
}

}  // namespace qvlib
