// Helpers the tests share: private folders, file bytes, UTF-16 text and
// child processes. They use POSIX directly, never the code under test.
#ifndef ZARAZOD_TESTS_SUPPORT_TEST_SUPPORT_H_
#define ZARAZOD_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zztest {

// This machine's turn at a device the tests share (stdio:/dev/full), held
// while the object lives; it waits for the turn. The real-drive backend
// keeps other writers off a pseudo-drive's device while it writes, so two
// tests writing it at once would each find the other in its way.
class SharedDeviceTurn {
 public:
  explicit SharedDeviceTurn(const std::string& device);
  ~SharedDeviceTurn();
  SharedDeviceTurn(const SharedDeviceTurn&) = delete;
  SharedDeviceTurn& operator=(const SharedDeviceTurn&) = delete;

 private:
  int fd_ = -1;
};

// A fresh folder of its own under $TMPDIR (or /tmp), removed with all its
// content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string File(const std::string& relative) const;
  // The Windows form of File(relative): C:\tmp\...\relative.
  std::wstring WinPath(const std::string& relative = "") const;

 private:
  std::string path_;
};

// "/a/b" -> L"C:\\a\\b" (UTF-8 decoded).
std::wstring ToWindowsPath(const std::string& posix_path);
// A path the library names, as the helpers here take it back (on POSIX
// hosts L"C:\\a\\b" -> "/a/b").
std::string FromWindowsPath(const std::wstring& windows_path);
std::string Utf8(const std::wstring& text);
std::wstring Widen(const std::string& utf8);

bool FileExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
void MakeDirs(const std::string& path);
// Names in the folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);
// Every file below `root` as "relative/path" -> bytes, and every folder as
// "relative/path/" -> "".
std::map<std::string, std::string> TreeOf(const std::string& root);

// UTF-16LE bytes <-> wide text, one character at a time: surrogate pairs
// are joined and split, and values beyond U+10FFFF are written as U+FFFD.
std::wstring DecodeUtf16Le(const std::string& bytes);
std::string EncodeUtf16Le(const std::wstring& text);
// Splits at "\r\n"; a last piece without a line end is kept.
std::vector<std::wstring> SplitLines(const std::wstring& text);

struct ProcessResult {
  int exit_code = -1;  // 128 + signal when killed by one
  std::string out;
  std::string err;
};
// Runs argv[0] (a path) with the environment of this process plus
// `extra_env` entries "NAME=value" (an entry "NAME=" with nothing after the
// sign removes NAME), in `cwd` when not empty, and waits for it. With
// `unprivileged`, a test running as root runs it as kUnprivilegedUser.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extra_env = {},
                         const std::string& cwd = "", bool unprivileged = false);

// Permissions do not stop root, and CI runs as root: a test that needs a
// real permission denial does the denied part as this user (nobody) there.
constexpr unsigned kUnprivilegedUser = 65534;
bool RunningAsRoot();
// As root, makes kUnprivilegedUser the owner of `dir` and everything below
// it, so that the user works there as the test would; nothing otherwise.
// Returns why that user cannot work there ("" when it can): no such user
// to become, or a folder above `dir` closed to it.
std::string HandOverToUnprivileged(const std::string& dir);
// Runs `body` in a forked child that, when this process is root, first
// becomes kUnprivilegedUser, and returns the text the body returned (the
// parent asserts on it). A child that could not run the body answers with
// a text starting "child: ".
std::string RunUnprivileged(const std::function<std::string()>& body);

// Copies an executable into `dir` (keeping its name unless `new_name` is
// given) and returns the copy's path: a host "lives" where the test wants.
std::string CopyExecutable(const std::string& from, const std::string& dir,
                           const std::string& new_name = "");

}  // namespace zztest

#endif  // ZARAZOD_TESTS_SUPPORT_TEST_SUPPORT_H_
