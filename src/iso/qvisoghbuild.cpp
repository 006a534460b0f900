// The build itself: the size check, the kit tree, the image request and the
// call into the kit.
#include <shlwapi.h>

#include <new>
#include <string>
#include <vector>

#include <kit/cdfs_build.h>
#include <zarazod/qvfile.h>
#include <zarazod/qvlog.h>

#include "iso/qvisoghimpl.h"
#include "iso/qvsourcesurvey.h"

namespace qviso {

using qvlib::CQVLog;

namespace {

// Sizes come from the walk that made the tree, never from opening the
// file: opening a FIFO would wait for a writer that never comes.
bool HoldsFileTooLarge(const DirectoryTreeEntry& folder) {
  for (const auto& child : folder.children()) {
    if (child->directory() ? HoldsFileTooLarge(*child)
                           : child->size() >= CQVIsoGHImpl::kFileSizeLimit) {
      return true;
    }
  }
  return false;
}

void CopyText(const std::wstring& text, wchar_t* to, size_t capacity) {
  const size_t n = text.size() < capacity ? text.size() : capacity - 1;
  wmemcpy(to, text.data(), n);
  to[n] = L'\0';
}

}  // namespace

void CQVIsoGHImpl::FillRequest(const std::wstring& strBootFile,
                               CDFS_SETTINGS* settings) {
  CQVLog* log = CQVLog::GetInstance();
  settings->fileSystems = CDFS_FS_ISO9660 | CDFS_FS_JOLIET;
  settings->jolietLevel = 3;
  settings->longJolietNames = TRUE;
  settings->isoNameLength = 31;
  settings->omitVersion = TRUE;
  settings->forceDot = TRUE;
  // The dot is a separator ISO 9660 identifiers need; Joliet holds names as
  // they are, and every reader outside Windows would show "README.".
  settings->forceDotJoliet = FALSE;
  settings->primaryVolumeId[0] = L'\0';
  CopyText(m_szVolName, settings->jolietVolumeId, kCdfsVolumeIdChars);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  settings->setCreationTime = TRUE;
  settings->creationTime = now;
  settings->setModificationTime = TRUE;
  settings->modificationTime = now;
  if (strBootFile.empty()) {
    log->LogInfo(L"set media as not bootable - selects ISO9660");
    settings->bootable = FALSE;
    return;
  }
  log->LogInfo(L"set media as bootable - selects ISO9660");
  settings->bootable = TRUE;
  settings->bootEmulation = CDFS_BOOT_NO_EMULATION;
  settings->bootLoadSegment = 0x07C0;
  settings->bootSectorCount = 4;
  if (strBootFile.size() > kBootPathChars - 1) {
    log->LogWarning(
        L"strBootFile (len:%d) exceeds \t\t\t\t\t   available size - truncate it "
        L"to %d chars - ",
        static_cast<int>(strBootFile.size()), static_cast<int>(kBootPathChars));
  }
  CopyText(strBootFile, settings->bootImage, kBootPathChars);
}

HRESULT CQVIsoGHImpl::DoBuildIso(const QVIsoPathPairs& vssPaths,
                                 const std::wstring& strIsoTarget,
                                 const std::wstring& strBootFile) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(
      L"HRESULT CQVIsoGHImpl::DoBuildIso(vssPaths(size=%d), strBootFile=%s, "
      L"strIsoTarget=%s)",
      static_cast<int>(vssPaths.size()), strBootFile.c_str(), strIsoTarget.c_str());
  DirectoryTree* tree = new (std::nothrow) DirectoryTree;
  if (tree == NULL) {
    log->LogError(L"DirectoryTree* apDirTree(new DirectoryTree) has failed");
    return static_cast<HRESULT>(log->LogExitReturnHex(0x80070008));
  }
  HRESULT hr = CreateDirTreeEx(vssPaths, tree);
  if (hr < 0) {
    log->LogError(L"CreateDirTree() has failed");
    DestroyDirectoryTree(tree);
    return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
  }
  // Checked on the tree the build walks anyway: one pass over the sources.
  if (HoldsFileTooLarge(tree->root())) {
    DestroyDirectoryTree(tree);
    return static_cast<HRESULT>(
        log->LogExitReturnHex(static_cast<DWORD>(ISO_E_FILE_TOO_LARGE)));
  }

  CDFS_SETTINGS settings;
  FillRequest(strBootFile, &settings);

  KitSetEventReceiver(&CQVIsoGHImpl::OnKitEvent, this);
  EnterCriticalSection(&m_eventLock);
  HANDLE abortEvent = m_hEventAbort;
  LeaveCriticalSection(&m_eventLock);
  if (abortEvent == NULL) {
    log->LogError(L"No Abort Event found, can't report events from golden hawk");
  }
  // Null too: an event of an earlier build must not stop this one.
  KitSetAbortEvent(abortEvent);

  log->LogInfo(L"Building..");
  std::wstring message;
  try {
    if (!CDFSBuildImageFile(strIsoTarget.c_str(), tree, &settings, 0, FALSE, TRUE,
                            TRUE)) {
      log->LogError(L"CDFSBuildImageFile has failed");
      hr = ERROR_FUNCTION_FAILED;
    }
  } catch (MSGVEC* record) {
    if (record != NULL) {
      GoldenHawkMsgCatcher(record, &message);
      hr = record->code;
      KitFreeMsgVec(record);
    } else {
      hr = E_FAIL;
    }
  } catch (...) {
    hr = E_FAIL;
  }
  // The kit keeps both for this thread: leave nothing that points here.
  KitSetEventReceiver(NULL, NULL);
  KitSetAbortEvent(NULL);

  if (message.empty()) {
    NotifyUser(m_sectorsTotal, m_sectorsTotal, message);
  } else {
    log->LogError(L"GoldenHawkMsgCatcher has catched an exception : %s",
                  message.c_str());
    NotifyUser(m_sectorsTotal, m_sectorsTotal, message);
  }
  DestroyDirectoryTree(tree);
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

HRESULT CQVIsoGHImpl::CreateDirTreeEx(const QVIsoPathPairs& vssPaths,
                                      DirectoryTree* tree) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(
      L"DWORD_PTR CQVIsoGHImpl::CreateDirTreeEx(straInFilePaths, "
      L"straOutFilePaths, lpDirTreeOut)");
  HRESULT hr = S_OK;
  for (const QVIsoPathPair& pair : vssPaths) {
    if (!PathFileExistsW(pair.first.c_str())) {
      log->LogError(L"Input file doesn't exist : \"%s\"", pair.first.c_str());
      return static_cast<HRESULT>(
          log->LogExitReturnHex(static_cast<DWORD>(E_INVALIDARG)));
    }
  }
  // The burn's check walked these very sources a moment ago: its tree is
  // what it checked, and what goes on the disc.
  if (DirectoryTree* surveyed = TakeSurveyedTree(vssPaths)) {
    MergeDirectoryTree(tree, surveyed);
    DestroyDirectoryTree(surveyed);
    return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
  }
  for (const QVIsoPathPair& pair : vssPaths) {
    const std::wstring& input = pair.first;
    const bool isDirectory = PathIsDirectoryW(input.c_str()) != FALSE;
    DWORD flags = DT_HIDDEN | DT_SYSTEM | DT_MIRROR_PATH;
    if (isDirectory) flags |= DT_RECURSE;
    DirectoryTree* one = DirectoryTreeFromPathSpec(input.c_str(), pair.second.c_str(), flags);
    if (one == NULL) {
      hr = E_FAIL;
      continue;
    }
    MergeDirectoryTree(tree, one);
    DestroyDirectoryTree(one);
  }
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

}  // namespace qviso
