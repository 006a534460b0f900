// Share modes among this process's handles of POSIX files.
//
// Windows refuses an open whose access an existing handle does not share,
// or whose share mode does not allow an existing handle's access; POSIX has
// no such thing. The table below keeps, per file identity (device and
// inode), the claims of the open handles and decides under one lock, so
// that concurrent opens from several threads see each other. Other
// processes are not constrained.
//
// Only read, write and delete access take part (FILE_SHARE_* bits name
// them); a handle with none of them (information only, attributes) neither
// conflicts nor is conflicted with, as on Windows.
#ifndef ZARAZOD_PORT_WINAPI_FS_SHARE_MODES_H_
#define ZARAZOD_PORT_WINAPI_FS_SHARE_MODES_H_

#include <sys/types.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace winapi {
namespace fs {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device
                                  : inode < other.inode;
  }
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The access of `access` (specific rights) that takes part in sharing, as
// FILE_SHARE_READ / FILE_SHARE_WRITE / FILE_SHARE_DELETE bits.
DWORD SharingAccess(DWORD access);

// One handle's claim on a file. Destroying it releases the claim; when a
// claim marked delete-on-close goes and no other handle of the file is
// open, the file is removed (later, at the last close, when others are).
class ShareClaim {
 public:
  ShareClaim(const ShareClaim&) = delete;
  ShareClaim& operator=(const ShareClaim&) = delete;
  ~ShareClaim();

  // FILE_FLAG_DELETE_ON_CLOSE: `posix_path` is removed when the file's last
  // handle closes, if it still names the same file then.
  void SetDeleteOnClose(const std::string& posix_path);

 private:
  friend class ShareTable;
  ShareClaim(FileIdentity identity, DWORD access, DWORD share)
      : identity_(identity), access_(access), share_(share) {}

  const FileIdentity identity_;
  const DWORD access_;  // SharingAccess bits
  const DWORD share_;
  bool delete_on_close_ = false;
  std::string delete_path_;
};

class ShareTable {
 public:
  static ShareTable& Instance();

  // Adds a claim of `access` (SharingAccess bits) with `share` for a new
  // handle. ERROR_SHARING_VIOLATION when it conflicts with an open handle,
  // ERROR_ACCESS_DENIED when the file is waiting for its delete-on-close.
  DWORD Claim(FileIdentity identity, DWORD access, DWORD share,
              std::unique_ptr<ShareClaim>* claim);

  // Runs `action` (an unlink or rename of the files) when every open handle
  // of each of `identities` shares delete; ERROR_SHARING_VIOLATION
  // otherwise. No claim is added or released while `action` runs.
  DWORD WithDeleteShared(const std::vector<FileIdentity>& identities,
                         const std::function<DWORD()>& action);

 private:
  friend class ShareClaim;
  ShareTable() = default;
  void Release(ShareClaim* claim);
};

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_SHARE_MODES_H_
