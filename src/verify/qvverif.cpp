// The verifier: the top-level pairs, the directory walk and the file check.
#include "verify/qvverif.h"

#include <shlwapi.h>

#include <algorithm>

#include <zarazod/qvfile.h>
#include <zarazod/qvlog.h>

#include "verify/crc_ahead.h"
#include "verify/crchelper.h"

#include <kit/directory_tree.h>

namespace qvlib {
namespace {

constexpr wchar_t kSystemVolumeInformation[] = L"System Volume Information";

// The length is tested first, so an empty string never asks for the character at -1.
bool EndsWithBackslash(const CQVString& text) {
  return text.GetLength() > 0 && text.GetAt(text.GetLength() - 1) == L'\\';
}

}  // namespace

CQVVerif::CQVVerif() : m_total(0), m_lpCallback(NULL), m_lpContext(NULL) {}

CQVVerif::~CQVVerif() {}

// Calls m_lpCallback without testing it, so it must be set beforehand; VerifyBurning turns a null
// one away before its first event. The buffer or string handed over lives only until the callback
// returns.
int CQVVerif::Notify(int event, const wchar_t* path, int value) {
  if (path == NULL) return m_lpCallback(event, NULL, value, m_lpContext);
  const size_t length = wcslen(path);
  // Strictly less, because the terminator needs a place too: 259 characters and the null fill the
  // buffer, while a path of 260 takes the other way.
  if (length < MAX_PATH) {
    wchar_t buffer[MAX_PATH];
    std::copy(path, path + length + 1, buffer);
    return m_lpCallback(event, buffer, value, m_lpContext);
  }
  // Cutting a longer path would name another file; the callback gets all of
  // it instead.
  const std::wstring whole(path, length);
  return m_lpCallback(event, whole.c_str(), value, m_lpContext);
}

HRESULT CQVVerif::VerifyBurning(wchar_t driveLetter,
                                LPQVVERIFCALLBACK lpCallback, void* lpContext,
                                const std::vector<std::wstring>& sources,
                                const std::vector<std::wstring>& destinations) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"CQVVerif::VerifyBurning()");
  if (driveLetter == 0) {
    log->LogError(L"CQVVerif::VerifyBurningVec(...) Target drive letter invalid !");
    return log->LogExitReturnHex(E_INVALIDARG);
  }
  if (sources.size() != destinations.size()) {
    log->LogError(
        L"CQVVerif::VerifyBurning SourceFilesList.size()=%d != "
        L"DestinationFilesList.size()=%d",
        static_cast<int>(sources.size()), static_cast<int>(destinations.size()));
    return log->LogExitReturnHex(E_INVALIDARG);
  }
  if (sources.empty()) {
    log->LogError(L"CQVVerif::VerifyBurning SourceFilesList.size()=0");
    return log->LogExitReturnHex(E_INVALIDARG);
  }
  if (destinations.empty()) {
    log->LogError(L"CQVVerif::VerifyBurning DestinationFilesList.size()=0");
    return log->LogExitReturnHex(E_INVALIDARG);
  }

  // Looked at before anything opens them (opening a FIFO would wait for a
  // writer that never comes), and named together with the other sources
  // that land in the same disc folder, as the burn named them.
  std::vector<SourceFolderEntry> top(sources.size());
  std::vector<bool> named(sources.size(), false);
  // Destinations are grouped without regard to case. With \A, \B, \a the first round takes sources
  // 0 and 2 and the second takes 1; the third finds its source already named. The inner scan can
  // start at i because everything before it has been named by then.
  for (size_t i = 0; i < sources.size(); ++i) {
    if (named[i]) continue;
    std::vector<std::wstring> together;
    std::vector<size_t> at;
    for (size_t k = i; k < sources.size(); ++k) {
      if (!named[k] && _wcsicmp(destinations[k].c_str(), destinations[i].c_str()) == 0) {
        together.push_back(sources[k]);
        at.push_back(k);
        named[k] = true;
      }
    }
    std::vector<SourceFolderEntry> entries;
    ExamineSourceEntries(together, &entries);
    // Relies on one entry per path, in the order of `together`; `at` carries each one back to its
    // place, so top[i] belongs to sources[i].
    for (size_t n = 0; n < at.size(); ++n) top[at[n]] = entries[n];
  }

  int total = 0;
  // The checking loop below uses the same condition; the two must stay alike, or the announced
  // total and the checked sources drift apart. Unreadable sources stay in, since they are to be
  // reported as errors.
  for (size_t i = 0; i < sources.size(); ++i) {
    // What the burn left out is not checked, so it is not counted either.
    if (top[i].skip != 0 && top[i].skip != DT_SKIP_UNREADABLE) continue;
    if (PathIsDirectoryW(sources[i].c_str())) {
      // The result is not needed here: a folder that cannot be listed adds nothing to the total,
      // and CheckDirCRC reports it when its turn comes.
      CountFiles(sources[i].c_str(), total);
    } else {
      ++total;
    }
  }
  m_total = total;
  m_lpCallback = lpCallback;
  m_lpContext = lpContext;

  if (m_lpCallback == NULL) return log->LogExitReturnHex(E_ABORT);
  if (Notify(VERIF_EVENT_BEGIN, NULL, m_total) == 0) {
    return log->LogExitReturnHex(E_ABORT);
  }

  // One descriptor serves all sources. Each round sets the source path and rebuilds the target
  // path with Format, so nothing from the previous source is carried over.
  FDesc desc;
  for (size_t i = 0; i < sources.size(); ++i) {
    desc.SourcePath = sources[i];
    const SourceFolderEntry& examined = top[i];
    if (examined.skip != 0 && examined.skip != DT_SKIP_UNREADABLE) {
      log->LogWarning(L"CQVVerif::VerifyBurning %s left out: %s", desc.SourcePath.GetString(),
                      DirectoryTreeSkipText(examined.skip));
      continue;
    }
    CQVFile source(sources[i].c_str());
    BY_HANDLE_FILE_INFORMATION information;
    // Access 0 asks for the file's information only, not its content, and Windows opens a
    // directory this way only with FILE_FLAG_BACKUP_SEMANTICS.
    if (!source.Open(0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL) ||
        !source.GetInformation(&information)) {
      // The source vanished after counting or cannot be opened: a file
      // error like a missing source file, never a silent success.
      if (Notify(VERIF_EVENT_FILE_ERROR, desc.SourcePath, 1) == 1) {
        log->LogError(
            L"CQVVerif::VerifyBurning ERROR cannot read the information of %s",
            desc.SourcePath.GetString());
        return log->LogExitReturnHex(E_FAIL);
      }
      continue;
    }
    source.Close();
    desc.Attributes = information.dwFileAttributes;
    // The high half is widened before the shift, as a DWORD cannot be shifted by 32. High 1 and
    // low 5 give 4294967301.
    desc.SourceSize = (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) |
                      information.nFileSizeLow;
    desc.TargetPath.Format(L"%c:%s", driveLetter, destinations[i].c_str());
    if (!EndsWithBackslash(desc.TargetPath)) desc.TargetPath += L'\\';

    HRESULT hr;
    if (desc.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
      CQVPathString last(sources[i]);
      last.StripPath();
      // The name found by the joint examination goes before the source's own, because that is the
      // name to look for on the disc.
      desc.TargetPath += examined.disc_name.empty() ? last.str() : examined.disc_name;
      if (!EndsWithBackslash(desc.TargetPath)) desc.TargetPath += L'\\';
      hr = CheckDirCRC(&desc);
      if (hr != S_OK) {
        log->LogError(L"CQVVerif::VerifyBurning CheckDirCRC FAILED pNode FullPath = %s",
                      desc.SourcePath.GetString());
        return log->LogExitReturnHex(hr);
      }
    } else {
      CQVPathString path(sources[i]);
      CQVString name;
      path.GetFileName(name);
      if (!examined.disc_name.empty()) name = examined.disc_name.c_str();
      desc.TargetPath += name;
      hr = CheckFileCRC(&desc);
      if (hr != S_OK) {
        log->LogError(L"CQVVerif::VerifyBurning CheckFileCRC FAILED FullPath = %s",
                      desc.SourcePath.GetString());
        return log->LogExitReturnHex(hr);
      }
    }
  }

  if (Notify(VERIF_EVENT_END, NULL, m_total) == 0) {
    return log->LogExitReturnHex(E_ABORT);
  }
  return log->LogExitReturn(S_OK);
}

// Recurses with the same descriptor: each level appends to the paths and puts them back before its
// next entry. S_OK means that the walk may go on, which includes errors the callback chose to
// skip.
HRESULT CQVVerif::CheckDirCRC(FDesc* pFDesc) {
  if (pFDesc == NULL) {
    CQVLog::GetInstance()->LogError(
        L"CQVVerif::CheckDirCRC(FDesc *pFDesc) pFDesc = NULL !");
    return E_INVALIDARG;
  }
  CQVPathString directory(pFDesc->SourcePath);
  directory.RemoveBackslash();
  int at = 0;
  if (directory.Find(kSystemVolumeInformation, &at)) return S_OK;

  SourceFolderId self;
  std::vector<SourceFolderEntry> entries;
  // The error code is fetched before the callback or the log runs, since either could replace it.
  if (!ListSourceFolder(directory, m_ancestors, &self, &entries)) {
    return UnreadableSource(directory, GetLastError());
  }
  directory.AddBackslash();
  // Pushed only after the listing succeeded, so the returns above leave the list as it was. From
  // here on every way out must reach pop_back, which is why the loop breaks instead of returning.
  m_ancestors.push_back(self);

  // These have to be copies, not references, because the loop overwrites the descriptor's own
  // strings.
  const CQVPathString source(pFDesc->SourcePath);
  const CQVString target(pFDesc->TargetPath);
  HRESULT hr = S_OK;
  for (const SourceFolderEntry& entry : entries) {
    // Has to come before the general test for a skip value, which would otherwise pass an
    // unreadable entry over without an error event.
    if (entry.skip == DT_SKIP_UNREADABLE) {
      hr = UnreadableSource((directory + entry.name.c_str()).GetString(), entry.error);
    } else if (entry.skip != 0) {
      // The burn left it out too, and said so.
      CQVLog::GetInstance()->LogInfo(L"CQVVerif::CheckDirCRC %s%s left out: %s",
                                     directory.GetString(), entry.name.c_str(),
                                     DirectoryTreeSkipText(entry.skip));
      // The descriptor has not been touched for this entry, so passing by the restore below loses
      // nothing.
      continue;
    } else if (entry.directory) {
      pFDesc->SourcePath = directory + entry.name.c_str() + L"\\";
      pFDesc->TargetPath += entry.disc_name.c_str();
      pFDesc->TargetPath += L'\\';
      hr = CheckDirCRC(pFDesc);
    } else {
      pFDesc->SourcePath = directory + entry.name.c_str();
      pFDesc->TargetPath += entry.disc_name.c_str();
      pFDesc->SourceSize = entry.size;
      hr = CheckFileCRC(pFDesc);
    }
    // Leaves before the paths are put back, so after a failure the descriptor still names the
    // place where the walk stopped, and VerifyBurning's error line shows it.
    if (hr != S_OK) break;
    pFDesc->SourcePath = source;
    pFDesc->TargetPath = target;
  }
  m_ancestors.pop_back();
  return hr;
}

// Only an answer of 1 stops the walk; for any other the S_OK lets the caller continue with the
// next entry.
HRESULT CQVVerif::UnreadableSource(const wchar_t* path, DWORD error) {
  if (Notify(VERIF_EVENT_FILE_ERROR, path, 1) != 1) return S_OK;
  CQVLog::GetInstance()->LogError(
      L"CQVVerif::CheckDirCRC ERROR source %s cannot be read (system error %u)", path,
      static_cast<unsigned>(error));
  return E_FAIL;
}

// S_FALSE counts as success for the SUCCEEDED macro, so callers must compare with S_OK. `failLine`
// needs exactly two %s, for `path` and then `other`; `*crc` is written even when the read fails
// and means nothing then.
HRESULT CQVVerif::ReadableCRC(const CQVString& path, const CQVString& other,
                              const wchar_t* failLine, DWORD* crc) {
  if (CCRCHelper::GetFileCRCChecked(path, crc)) return S_OK;
  if (Notify(VERIF_EVENT_FILE_ERROR, path, 1) != 1) return S_FALSE;
  CQVLog::GetInstance()->LogError(failLine, path.GetString(), other.GetString());
  return E_FAIL;
}

// S_OK tells the caller to go on, not that the files match: it is also returned for a file the
// callback skipped. The result of the comparison itself reaches the host only through the events.
HRESULT CQVVerif::CheckFileCRC(FDesc* pFDesc) {
  CQVLog* log = CQVLog::GetInstance();
  if (pFDesc == NULL) {
    log->LogError(L"CQVVerif::CheckFileCRC(FDesc *pFDesc) pFDesc = NULL !");
    return log->LogExitReturnHex(E_INVALIDARG);
  }
  const CQVString& source = pFDesc->SourcePath;
  const CQVString& target = pFDesc->TargetPath;
  log->LogInfo(L"Verifying \"%s\" against \"%s\"", source.GetString(),
               target.GetString());

  // The disc's copy is read while the source is.
  CCRCAhead ahead(target, pFDesc->SourceSize);
  DWORD sourceCrc = 0;
  HRESULT hr;
  if (PathFileExistsW(source)) {
    hr = ReadableCRC(source, target,
                     L"CQVVerif::CheckFileCRC(FDesc *pFDesc) ERROR source file "
                     L"%s cannot be read (Target file = %s",
                     &sourceCrc);
    // A skipped file becomes S_OK here, because CheckDirCRC and VerifyBurning stop at anything
    // else.
    if (hr != S_OK) return hr == S_FALSE ? S_OK : hr;
  } else if (Notify(VERIF_EVENT_FILE_ERROR, source, 1) == 1) {
    log->LogError(
        L"CQVVerif::CheckFileCRC(FDesc *pFDesc) ERROR source file %s not exist "
        L"(Target file = %s",
        source.GetString(), target.GetString());
    return E_FAIL;
  }

  if (!PathFileExistsW(target)) {
    if (Notify(VERIF_EVENT_FILE_ERROR, target, 1) == 1) {
      log->LogError(
          L"CQVVerif::CheckFileCRC(FDesc *pFDesc) ERROR target file %s not "
          L"exist (source file = %s",
          target.GetString(), source.GetString());
      return E_FAIL;
    }
    return S_OK;
  }
  DWORD targetCrc = 0;
  // Take fails for a file below 1 MiB (1048575 bytes start no thread, 1048576 do), when no thread
  // could be started, or when the early read failed. This second read then logs the fault and asks
  // the callback.
  if (!ahead.Take(&targetCrc)) {
    hr = ReadableCRC(target, source,
                     L"CQVVerif::CheckFileCRC(FDesc *pFDesc) ERROR target file %s "
                     L"cannot be read (source file = %s",
                     &targetCrc);
    if (hr != S_OK) return hr == S_FALSE ? S_OK : hr;
  }

  if (targetCrc == sourceCrc) {
    // The path lets the relay name the file for its host.
    return Notify(VERIF_EVENT_FILE_OK, source, m_total) == 0 ? E_ABORT : S_OK;
  }
  // Logged before the callback is asked, so a mismatch leaves its trace even when the answer is to
  // skip the file.
  log->LogInfo(L"CRC %x %x", static_cast<unsigned>(targetCrc),
               static_cast<unsigned>(sourceCrc));
  log->LogError(
      L"CQVVerif::CheckFileCRC(FDesc *pFDesc) ERROR CRC FAILED Send file %s to KPX",
      source.GetString());
  if (Notify(VERIF_EVENT_FILE_ERROR, source, 0) == 1) {
    log->LogError(
        L"CQVVerif::CheckFileCRC(FDesc *pFDesc) ERROR \t\t\t\t\t\t\t\t CRC FAILED "
        L"target file=%s / %x and source \t\t\t\t\t\t\t\t file=%s / %x",
        target.GetString(), static_cast<unsigned>(targetCrc),
        source.GetString(), static_cast<unsigned>(sourceCrc));
    return E_FAIL;
  }
  return S_OK;
}

// Works with a list of its own instead of m_ancestors, so counting does not disturb the state of a
// walk. `count` is added to and never reset; the caller sets its start value.
HRESULT CQVVerif::CountFiles(const wchar_t* path, int& count) {
  std::vector<SourceFolderId> ancestors;
  return CountBelow(path, &ancestors, count);
}

HRESULT CQVVerif::CountBelow(const wchar_t* path, std::vector<SourceFolderId>* ancestors,
                             int& count) {
  CQVString directory(path);
  if (!EndsWithBackslash(directory)) directory += L'\\';
  SourceFolderId self;
  std::vector<SourceFolderEntry> entries;
  // Passing the folders above lets the listing recognize a link back up; without them the
  // recursion might not end.
  if (!ListSourceFolder(directory, *ancestors, &self, &entries)) return E_HANDLE;
  ancestors->push_back(self);
  for (const SourceFolderEntry& entry : entries) {
    if (entry.skip != 0) continue;
    if (entry.directory) {
      // The result is dropped on purpose of the total: a subfolder that cannot be listed adds
      // nothing and its siblings are still counted, so E_HANDLE reaches the caller only for the
      // topmost folder.
      CountBelow(directory + entry.name.c_str(), ancestors, count);
    } else {
      ++count;
    }
  }
  // Siblings must not see this folder as one of their ancestors, so it is taken off again.
  ancestors->pop_back();
  return S_OK;
}

}  // namespace qvlib
