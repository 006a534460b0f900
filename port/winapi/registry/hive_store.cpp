// The hive file: where it is, reading it when it changed, and saving it
// atomically under a lock shared by every process.
#include "hive_store.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <winapi/atomic_replace.h>
#include <winapi/errors.h>

#include "hive_text.h"

namespace winapi {
namespace registry {

namespace {

// Unix time 0 in FILETIME units (100 ns since 1601).
constexpr unsigned long long kUnixEpochAsFileTime = 116444736000000000ULL;

class Fd final {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p of the hive's folder.
DWORD MakeFolders(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
  }
  if (errno != ENOENT) return Win32FromErrno(errno);
  const std::string parent = ParentOf(folder);
  if (parent != folder) {
    const DWORD code = MakeFolders(parent);
    if (code != ERROR_SUCCESS) return code;
  }
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return Win32FromErrno(errno);
  }
  return ERROR_SUCCESS;
}

bool ReadAll(int fd, std::string* bytes) {
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

namespace {
HiveStore::Stamp StampFromStat(const struct stat& st) {
  HiveStore::Stamp stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<unsigned long long>(st.st_size);
  stamp.mtime_sec = st.st_mtim.tv_sec;
  stamp.mtime_nsec = st.st_mtim.tv_nsec;
  return stamp;
}
}  // namespace

LSTATUS HiveStore::StampOf(const std::string& path, Stamp* stamp) {
  *stamp = Stamp();
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    *stamp = StampFromStat(st);
    return ERROR_SUCCESS;
  }
  return errno == ENOENT ? ERROR_SUCCESS
                         : static_cast<LSTATUS>(Win32FromErrno(errno));
}

bool HiveStore::Stamp::operator==(const Stamp& o) const {
  return exists == o.exists && device == o.device && inode == o.inode &&
         size == o.size && mtime_sec == o.mtime_sec && mtime_nsec == o.mtime_nsec;
}

HiveStore& HiveStore::Instance() {
  static HiveStore* store = new HiveStore();  // outlives static destructors
  return *store;
}

std::string HiveStore::HivePath() {
  const char* named = getenv("ZARAZOD_REGISTRY");
  if (named && *named) return named;
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/zarazod/registry.reg";
  const char* home = getenv("HOME");
  if (!home || !*home) {
    const struct passwd* pw = getpwuid(getuid());
    home = pw && pw->pw_dir ? pw->pw_dir : "/";
  }
  return std::string(home) + "/.config/zarazod/registry.reg";
}

FILETIME HiveStore::TimeOf(const Stamp& stamp) {
  FILETIME time{0, 0};
  if (!stamp.exists || stamp.mtime_sec < 0) return time;
  const unsigned long long t = kUnixEpochAsFileTime +
                               static_cast<unsigned long long>(stamp.mtime_sec) * 10000000ULL +
                               static_cast<unsigned long long>(stamp.mtime_nsec) / 100;
  time.dwLowDateTime = static_cast<DWORD>(t);
  time.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return time;
}

LSTATUS HiveStore::Load(const std::string& path, std::unique_ptr<Hive>* hive,
                        Stamp* stamp, bool report) {
  *stamp = Stamp();
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      *hive = std::make_unique<Hive>();
      return ERROR_SUCCESS;
    }
    return static_cast<LSTATUS>(Win32FromErrno(errno));
  }
  struct stat st;
  std::string bytes;
  if (fstat(fd.get(), &st) != 0 || !ReadAll(fd.get(), &bytes)) {
    return static_cast<LSTATUS>(Win32FromErrno(errno));
  }
  *stamp = StampFromStat(st);
  auto parsed = std::make_unique<Hive>();
  ParseError error;
  if (!ParseHiveText(bytes, parsed.get(), &error)) {
    if (report) {
      fprintf(stderr,
              "zarazod: registry file %s, line %d: %s; the registry is "
              "unusable until the file is mended, and it is not written\n",
              path.c_str(), error.line, error.what.c_str());
    }
    return ERROR_BADDB;
  }
  *hive = std::move(parsed);
  return ERROR_SUCCESS;
}

LSTATUS HiveStore::Save(const std::string& path, const Hive& hive, Stamp* stamp) {
  // A first hive is readable by others, as the registry's own files are.
  const DWORD error = fs::ReplaceFileContent(path, FormatHiveText(hive), 0644);
  if (error != ERROR_SUCCESS) return static_cast<LSTATUS>(error);
  return StampOf(path, stamp);
}

LSTATUS HiveStore::Read(const std::function<LSTATUS(const Hive&, FILETIME)>& read) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string path = HivePath();
  if (path != path_) {
    path_ = path;
    hive_.reset();
    error_ = ERROR_SUCCESS;
    reported_ = false;
  }
  Stamp now;
  const LSTATUS looked = StampOf(path, &now);
  if (looked != ERROR_SUCCESS) return looked;
  const bool cached = (hive_ || error_ != ERROR_SUCCESS) && now == stamp_;
  if (!cached) {
    const bool already_reported = reported_ && now == stamp_;
    std::unique_ptr<Hive> hive;
    Stamp stamp;
    const LSTATUS code = Load(path, &hive, &stamp, !already_reported);
    if (code != ERROR_SUCCESS && code != ERROR_BADDB) return code;
    stamp_ = stamp;
    hive_ = std::move(hive);
    error_ = code;
    reported_ = code == ERROR_BADDB;
  }
  if (error_ != ERROR_SUCCESS) return error_;
  return read(*hive_, TimeOf(stamp_));
}

LSTATUS HiveStore::Change(const std::function<LSTATUS(Hive*, bool*)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string path = HivePath();
  if (path != path_) {
    path_ = path;
    hive_.reset();
    error_ = ERROR_SUCCESS;
    reported_ = false;
  }
  const DWORD folder = MakeFolders(ParentOf(path));
  if (folder != ERROR_SUCCESS) return static_cast<LSTATUS>(folder);
  Fd lock_file(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock_file.get() < 0) return static_cast<LSTATUS>(Win32FromErrno(errno));
  while (flock(lock_file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return static_cast<LSTATUS>(Win32FromErrno(errno));
  }
  // Another process may have saved since our last look: start from the
  // file as it is now, never from the cache.
  std::unique_ptr<Hive> hive;
  Stamp stamp;
  Stamp before;
  StampOf(path, &before);
  const bool already_reported = reported_ && before == stamp_;
  LSTATUS code = Load(path, &hive, &stamp, !already_reported);
  if (code == ERROR_BADDB) {
    hive_.reset();
    stamp_ = stamp;
    error_ = code;
    reported_ = true;
  }
  if (code != ERROR_SUCCESS) return code;
  bool changed = false;
  code = change(hive.get(), &changed);
  if (code == ERROR_SUCCESS && changed) {
    const LSTATUS saved = Save(path, *hive, &stamp);
    if (saved != ERROR_SUCCESS) {
      hive_.reset();  // holds a change the file does not have
      return saved;
    }
  }
  hive_ = std::move(hive);
  stamp_ = stamp;
  error_ = ERROR_SUCCESS;
  reported_ = false;
  return code;
}

}  // namespace registry
}  // namespace winapi
