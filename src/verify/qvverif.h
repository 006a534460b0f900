// CQVVerif: checks a burned disc against the files it was burned from, by
// comparing each source file's check value (CCRCHelper) with that of its
// copy on the disc.
//
// Only files present in the sources are looked at; extra files on the disc
// go unnoticed. Every file and every problem is reported to a callback,
// which decides whether a problem fails the verification. Runs in the
// caller's thread, which also receives the callbacks; not locked.
#ifndef ZARAZOD_SRC_VERIFY_QVVERIF_H_
#define ZARAZOD_SRC_VERIFY_QVVERIF_H_

#include <windows.h>

#include <string>
#include <vector>

#include <kit/source_folder.h>

#include <zarazod/qvpathstring.h>
#include <zarazod/qvstring.h>
#include <zarazod/qvwritercallback.h>

namespace qvlib {

// Events of the verification callback (LPQVVERIFCALLBACK). For the first
// three the path is null, the value is the number of files to check, and an
// answer of 0 stops the verification with E_ABORT.
constexpr int VERIF_EVENT_BEGIN = 0;
constexpr int VERIF_EVENT_FILE_OK = 1;
constexpr int VERIF_EVENT_END = 2;
// A file failed: the path names the source or target in question, the
// value is 1 when a file is missing or cannot be read and 0 when the check
// values differ. An answer of 1 fails the verification (E_FAIL); any other
// skips the file.
constexpr int VERIF_EVENT_FILE_ERROR = 3;

// The entry being checked. The directory walk changes the paths while it
// descends and puts them back after each entry.
struct FDesc {
  CQVPathString SourcePath;
  // Ends with "\" for a directory.
  CQVString TargetPath;
  // Win32 attributes of the top-level source entry.
  DWORD Attributes = 0;
  // Bytes of the source file as the walk found them, so that the check
  // knows without another lookup whether reading its copy on a second
  // thread pays.
  ULONGLONG SourceSize = 0;
};

class CQVVerif {
 public:
  CQVVerif();
  virtual ~CQVVerif();
  CQVVerif(const CQVVerif&) = delete;
  CQVVerif& operator=(const CQVVerif&) = delete;

  // Compares sources[i] (a file or directory on a local disk) with its copy
  // in destinations[i] (a directory on the disc in `driveLetter`, starting
  // with "\"): C:\Data\Photos with \Backup is E:\Backup\Photos\, C:\a.txt
  // with \Backup is E:\Backup\a.txt. S_OK after VERIF_EVENT_END; E_ABORT
  // without a callback (nothing read) or when it answers 0 to a begin,
  // matching-file or end event; E_FAIL when it fails a file error;
  // E_INVALIDARG, before any event, for drive letter 0 and lists that are
  // empty or of different sizes.
  HRESULT VerifyBurning(wchar_t driveLetter, LPQVVERIFCALLBACK lpCallback,
                        void* lpContext,
                        const std::vector<std::wstring>& sources,
                        const std::vector<std::wstring>& destinations);

  // Checks the file pFDesc->SourcePath against pFDesc->TargetPath. A missing
  // source or target, or one that exists but cannot be read to its end,
  // is a file error with value 1; different check values are one with
  // value 0. Two files that cannot be read never match.
  HRESULT CheckFileCRC(FDesc* pFDesc);
  // Checks every file below the directory pFDesc->SourcePath against its
  // copy below pFDesc->TargetPath, depth first in listing order; the first
  // failure ends it. Each entry is looked for under the name the burn gave
  // it on the disc (names a disc cannot hold are mapped), and what a burn
  // leaves out (FIFOs, sockets, devices, links to nothing or back up) is
  // left out here too. A directory whose path holds "System Volume
  // Information" is passed over; one that cannot be listed, or a file that
  // cannot be read, is a file error with value 1: it was not burned whole.
  HRESULT CheckDirCRC(FDesc* pFDesc);
  // Adds to `count` the files (not directories) at any depth below the
  // directory `path` that a burn puts on the disc; E_HANDLE when it cannot
  // be listed.
  HRESULT CountFiles(const wchar_t* path, int& count);

  // Files to check, counted before checking starts.
  int m_total;
  LPQVVERIFCALLBACK m_lpCallback;
  void* m_lpContext;

 private:
  // Calls the callback; `path` travels in a 260-character buffer when it
  // fits, else whole.
  int Notify(int event, const wchar_t* path, int value);
  // The check value of an existing file, or a file error (value 1) for one
  // that cannot be read: S_OK with *crc set, S_FALSE when the callback
  // skipped the file, E_FAIL when it failed it (after `failLine` is logged
  // with the two paths, this one first).
  HRESULT ReadableCRC(const CQVString& path, const CQVString& other,
                      const wchar_t* failLine, DWORD* crc);
  // A source the burn could not have put on the disc whole (a folder that
  // cannot be listed, a file that cannot be read): a file error, value 1.
  HRESULT UnreadableSource(const wchar_t* path, DWORD error);
  HRESULT CountBelow(const wchar_t* path, std::vector<SourceFolderId>* ancestors, int& count);

  // The folders on the way down, so that a link back up ends the walk.
  std::vector<SourceFolderId> m_ancestors;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_VERIFY_QVVERIF_H_
