// The hive file on disk and the process's cached copy of it.
#ifndef ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_STORE_H_
#define ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_STORE_H_

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "hive.h"

namespace winapi {
namespace registry {

// The process-wide view of the hive file. Reads run against a cached hive
// that is parsed again whenever the file's identity (device, inode, size,
// modification time) changes or the file's name does (ZARAZOD_REGISTRY is
// looked up at every call). Changes run under an exclusive flock on
// "<hive>.lock", against a hive read afresh from the file, and are saved
// through a new file renamed over the old one. Calls are serialised by one
// mutex; the callbacks must not call back into the store.
class HiveStore final {
 public:
  static HiveStore& Instance();

  // Runs `read` on the current hive and returns its result; the time is
  // the file's last modification (zero without a file). A file that cannot
  // be read or parsed gives its error without running `read`.
  LSTATUS Read(const std::function<LSTATUS(const Hive&, FILETIME)>& read);

  // Runs `change` on the hive as the file holds it now. When it returns
  // ERROR_SUCCESS with *changed set, the hive is saved; a failed save gives
  // its error and leaves the file as it was.
  LSTATUS Change(const std::function<LSTATUS(Hive*, bool* changed)>& change);

  // The file the registry lives in for this call.
  static std::string HivePath();

  // What identifies one version of the file; a missing file has
  // exists false.
  struct Stamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const Stamp& o) const;
  };

  // The file's stamp now: ERROR_SUCCESS also for a missing file.
  static LSTATUS StampOf(const std::string& path, Stamp* stamp);

 private:
  HiveStore() = default;
  // Reads and parses the file into *hive; *stamp describes what was read.
  static LSTATUS Load(const std::string& path, std::unique_ptr<Hive>* hive,
                      Stamp* stamp, bool report);
  static LSTATUS Save(const std::string& path, const Hive& hive, Stamp* stamp);
  static FILETIME TimeOf(const Stamp& stamp);

  std::mutex mutex_;
  std::string path_;
  Stamp stamp_;
  std::unique_ptr<Hive> hive_;  // null: nothing cached
  LSTATUS error_ = ERROR_SUCCESS;  // the cached file's parse error
  bool reported_ = false;
};

}  // namespace registry
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_STORE_H_
