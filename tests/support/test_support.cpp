// POSIX hosts; test_support_windows.cpp is the Windows form.
#if !defined(_WIN32)

#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zztest {
namespace {

// Works depth first, because rmdir takes only empty folders. lstat does not follow links, so a
// link is unlinked and its target stays untouched.
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken away its own rights to a folder; without them the entries could be
    // neither listed nor removed.
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Reads until end of file or an error. On a pipe the end comes only once every copy of the write
// end is closed, so callers close their own copy first.
std::string ReadAllFromFd(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// In a child of a fork: gives up root for kUnprivilegedUser, groups first
// (a process that is no longer root cannot drop them).
bool BecomeUnprivileged() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 &&
         setresgid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) == 0 &&
         setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) == 0;
}

// write may take only part of the data, so the loop goes on from the first byte not yet written.
void WriteAll(int fd, const std::string& data) {
  for (size_t done = 0; done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Waits until no other process holds the lock for the same device. The device name becomes part of
// a file name: "/dev/sr0" locks "/tmp/zarazod-tests-turn_dev_sr0.lock".
SharedDeviceTurn::SharedDeviceTurn(const std::string& device) {
  std::string name = device;
  std::replace(name.begin(), name.end(), '/', '_');
  // /tmp whatever $TMPDIR says: the device is the machine's.
  fd_ = open(("/tmp/zarazod-tests-turn" + name + ".lock").c_str(),
             O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

SharedDeviceTurn::~SharedDeviceTurn() {
  // Closing the descriptor gives up the flock; the lock file itself stays for the next holder.
  if (fd_ >= 0) close(fd_);
}

bool RunningAsRoot() { return geteuid() == 0; }

// Returns "" on success, and also when the process is not root and has nothing to hand over;
// otherwise the first failure, after which give does nothing more.
std::string HandOverToUnprivileged(const std::string& dir) {
  if (!RunningAsRoot()) return "";
  namespace fs = std::filesystem;
  std::string failed;
  auto give = [&failed](const fs::path& path) {
    if (failed.empty() && lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
      failed = "cannot give " + path.string() + " to user " +
               std::to_string(kUnprivilegedUser) + ": " + strerror(errno);
    }
  };
  give(dir);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    give(entry.path());
  }
  if (!failed.empty()) return failed;
  // Owning the folder is not enough, since the folders above it must let the user through too. The
  // check therefore runs in a child that has really become that user.
  return RunUnprivileged([&dir] {
    return access(dir.c_str(), R_OK | W_OK | X_OK) == 0
               ? std::string()
               : "user " + std::to_string(kUnprivilegedUser) + " cannot work in " + dir;
  });
}

// Runs the body in a forked child, so giving up root does not touch the test process. Only the
// returned text crosses the pipe; whatever else the body changes in memory is lost with the child.
std::string RunUnprivileged(const std::function<std::string()>& body) {
  int answer[2];
  if (pipe(answer) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(answer[0]);
    std::string text;
    if (!BecomeUnprivileged()) {
      text = "child: cannot become user " + std::to_string(kUnprivilegedUser) + ": " +
             strerror(errno);
    } else {
      try {
        text = body();
      } catch (const std::exception& e) {
        text = std::string("child: ") + e.what();
      }
    }
    WriteAll(answer[1], text);
    // _exit skips exit handlers and static destructors, which belong to the parent; the objects on
    // the copied stack are not destroyed either, so the child removes no folder the parent still
    // uses.
    _exit(0);
  }
  // While the parent held its own write end, the read below would never see the end of the file.
  // Reading comes before waitpid because a child with more text than the pipe holds would
  // otherwise block forever.
  close(answer[1]);
  std::string text = ReadAllFromFd(answer[0]);
  close(answer[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return "child: ended by signal " + std::to_string(WTERMSIG(status));
  return text;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, hence the writable,
  // null-terminated copy.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zztest.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::File(const std::string& relative) const {
  return relative.empty() ? path_ : path_ + "/" + relative;
}

std::wstring TempDir::WinPath(const std::string& relative) const {
  return ToWindowsPath(File(relative));
}

std::wstring Widen(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The high bits of the lead byte tell how many bytes follow: 0xC3 >> 5 is 6, so one. A byte
    // that cannot lead gives -1 and, like a sequence cut off by the end of the text, becomes one
    // U+FFFD before decoding resumes at the next byte.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= utf8.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload of the lead byte: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) |
    // 0x29 is 0xE9.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
  return out;
}

// Takes each wchar_t as a whole code point and does not join surrogate pairs. U+20AC takes the
// three-byte branch and gives E2 82 AC.
std::string Utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// "/tmp/a" becomes "C:\tmp\a"; a relative path only has its slashes turned and gets no drive.
std::wstring ToWindowsPath(const std::string& posix_path) {
  std::wstring wide = Widen(posix_path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  if (!wide.empty() && wide[0] == L'\\') return L"C:" + wide;
  return wide;
}

// Undoes ToWindowsPath. Only the prefix "C:" is dropped; another drive letter stays in the result.
std::string FromWindowsPath(const std::wstring& windows_path) {
  std::string path = Utf8(windows_path.compare(0, 2, L"C:") == 0 ? windows_path.substr(2)
                                                                  : windows_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a link whose target is gone counts as absent.
  return stat(path.c_str(), &st) == 0;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MakeDirs(const std::string& path) {
  std::string partial;
  std::stringstream parts(path);
  std::string piece;
  if (!path.empty() && path[0] == '/') partial = "";
  while (std::getline(parts, piece, '/')) {
    if (piece.empty()) continue;
    partial += "/" + piece;
    // The result is ignored because leading parts of the path usually exist already; a real
    // failure shows only when the folder is used.
    mkdir(partial.c_str(), 0755);
  }
}

// A folder that cannot be opened gives an empty list. readdir promises no order, so the names are
// sorted to give the same result on every run.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring DecodeUtf16Le(const std::string& bytes) {
  std::wstring out;
  // Stopping at i + 1 leaves out an odd last byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) |
                    (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                     (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 passes the
        // low half; a surrogate without its partner falls through and is kept as it is.
        out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(unit));
  }
  return out;
}

std::string EncodeUtf16Le(const std::wstring& text) {
  std::string out;
  auto put = [&out](uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  };
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    if (cp < 0x10000) {
      put(cp);
    } else if (cp <= 0x10FFFF) {
      // The reverse of DecodeUtf16Le: 0x1F600 - 0x10000 is 0xF600, whose upper ten bits give D83D
      // and lower ten DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(0xFFFD);  // beyond Unicode: UTF-16 cannot carry it
    }
  }
  return out;
}

// Runs argv[0] by its path, without a PATH search, and collects both output streams and the exit
// code. The argument and environment arrays are built before the fork, so the child has little
// left to do before execve.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extra_env,
                         const std::string& cwd, bool unprivileged) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& entry : extra_env) {
    std::string name = entry.substr(0, entry.find('='));
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& have) {
                               // The "=" is part of the comparison, so setting PATH does not drop
                               // PATHEXT.
                               return have.compare(0, name.size() + 1, name + "=") == 0;
                             }),
              env.end());
    // "NAME=value" replaces the variable; "NAME=" or a bare "NAME" only removes it.
    if (entry.size() > name.size() + 1) env.push_back(entry);
  }
  std::vector<char*> envp;
  // The pointers lead into the strings of env, which must not change from here until execve.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A program that reads its input meets the end at once instead of waiting on the test's own.
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    // Rights are dropped before chdir and execve, so both are tried as the unprivileged user. The
    // codes 125, 126 and 127 tell which step failed, unless the program itself ends with one of
    // them.
    if (unprivileged && !BecomeUnprivileged()) _exit(125);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult result;
  // Both pipes must be drained at the same time: a child blocked on a full error pipe would never
  // close its output, and the parent would wait for ever.
  std::thread err_reader([&] { result.err = ReadAllFromFd(err_pipe[0]); });
  result.out = ReadAllFromFd(out_pipe[0]);
  err_reader.join();
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // As in a shell, a signal shows as 128 plus its number: 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string CopyExecutable(const std::string& from, const std::string& dir,
                           const std::string& new_name) {
  std::string name = new_name.empty() ? from.substr(from.rfind('/') + 1) : new_name;
  std::string to = dir + "/" + name;
  WriteFileBytes(to, ReadFileBytes(from));
  // WriteFileBytes creates a file without execute permission, so it is added here.
  chmod(to.c_str(), 0755);
  return to;
}

std::map<std::string, std::string> TreeOf(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  // The iterator does not descend into links to folders, though is_directory follows them: such a
  // link is listed with a trailing "/" but without its contents.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[relative + "/"] = "";
    } else {
      tree[relative] = ReadFileBytes(entry.path().string());
    }
  }
  return tree;
}

}  // namespace zztest

#endif  // !_WIN32
