/*
 * Decides under one process-wide mutex whether a new handle may join the claims already held on a
 * file. Claim adds an entry to the file's list, the destructor of ShareClaim takes it out through
 * Release, and WithDeleteShared checks the same lists before it runs an action. The lists hold
 * plain pointers; the claim itself belongs to the holder of the unique_ptr. The mutex is not
 * recursive, so nothing that runs under it may claim, release or mark a claim.
 */
#include "share_modes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace winapi {
namespace fs {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct FileState {
  std::vector<const ShareClaim*> claims;
  // A delete-on-close handle has gone while others stay open: the file goes
  // with the last of them, and no new handle may open it meanwhile.
  bool delete_pending = false;
  std::string delete_path;
};

struct State {
  std::mutex lock;
  std::map<FileIdentity, FileState> files;
};

// Never destroyed: handles may be closed while the process exits.
State& GetState() {
  static State* state = new State;
  return *state;
}

// The path may name another file by now, so device and inode must still match. lstat looks at a
// symbolic link itself, not its target. rmdir leaves a directory that is not empty, and its
// failure goes unreported.
void RemoveIfSameFile(const std::string& path, FileIdentity identity) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (st.st_dev != identity.device || st.st_ino != identity.inode) return;
  if (S_ISDIR(st.st_mode)) {
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

DWORD SharingAccess(DWORD access) {
  DWORD result = 0;
  if (access & FILE_READ_DATA) result |= FILE_SHARE_READ;
  if (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) result |= FILE_SHARE_WRITE;
  if (access & DELETE) result |= FILE_SHARE_DELETE;
  return result;
}

ShareClaim::~ShareClaim() { ShareTable::Instance().Release(this); }

void ShareClaim::SetDeleteOnClose(const std::string& posix_path) {
  std::lock_guard<std::mutex> guard(GetState().lock);
  delete_on_close_ = true;
  delete_path_ = posix_path;
}

ShareTable& ShareTable::Instance() {
  static ShareTable* table = new ShareTable;
  return *table;
}

DWORD ShareTable::Claim(FileIdentity identity, DWORD access, DWORD share,
                        std::unique_ptr<ShareClaim>* claim) {
  access &= kShareAll;
  share &= kShareAll;
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  FileState& file = state.files[identity];
  DWORD error = ERROR_SUCCESS;
  if (file.delete_pending) {
    error = ERROR_ACCESS_DENIED;
  } else if (access != 0) {
    for (const ShareClaim* other : file.claims) {
      if (other->access_ == 0) continue;
      // Sharing must hold both ways: against a reader that shares only read, a new writer fails
      // the first test; a new reader with share 0 passes that one but fails the second.
      if ((access & ~other->share_) || (other->access_ & ~share)) {
        error = ERROR_SHARING_VIOLATION;
        break;
      }
    }
  }
  if (error != ERROR_SUCCESS) {
    if (file.claims.empty()) state.files.erase(identity);
    return error;
  }
  // `*claim` must come in empty: reset would destroy an old claim here, and its destructor waits
  // for the lock this thread holds. A claim with access 0 is listed too, so it also delays a
  // delete-on-close.
  claim->reset(new ShareClaim(identity, access, share));
  file.claims.push_back(claim->get());
  return ERROR_SUCCESS;
}

DWORD ShareTable::WithDeleteShared(const std::vector<FileIdentity>& identities,
                                   const std::function<DWORD()>& action) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  for (const FileIdentity& identity : identities) {
    auto it = state.files.find(identity);
    if (it == state.files.end()) continue;
    for (const ShareClaim* other : it->second.claims) {
      if (other->access_ != 0 && !(other->share_ & FILE_SHARE_DELETE)) {
        return ERROR_SHARING_VIOLATION;
      }
    }
  }
  return action();
}

void ShareTable::Release(ShareClaim* claim) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto it = state.files.find(claim->identity_);
  if (it == state.files.end()) return;
  FileState& file = it->second;
  file.claims.erase(std::remove(file.claims.begin(), file.claims.end(), claim),
                    file.claims.end());
  if (claim->delete_on_close_) {
    file.delete_pending = true;
    file.delete_path = claim->delete_path_;
  }
  if (!file.claims.empty()) return;
  // Removed under the lock, so that no open of the same file slips in
  // between the last close and the removal.
  if (file.delete_pending) RemoveIfSameFile(file.delete_path, claim->identity_);
  state.files.erase(it);
}

}  // namespace fs
}  // namespace winapi
