// Replacing a file's whole content so that every reader, in this process or
// another, sees either the old content or the new one, and a crash or a
// power cut leaves one of the two.
//
// The new bytes go to a temporary file of a name no other writer can pick
// (created exclusively beside the target, on its file system), which takes
// the target's permissions (a first file: `new_file_mode` less the umask);
// Commit flushes it, renames it over the target and flushes the folder, so
// that the rename itself survives. Without `durable` nothing is flushed:
// readers still see the old content or the new, whole, but a power cut may
// bring back the old one (for a record of data that is not flushed either,
// where waiting for the disk would buy nothing). An object that is not
// committed removes its temporary file when it goes, on every path.
//
// Paths are POSIX paths. One object belongs to one thread; any number of
// objects may replace the same target at once (the last commit wins).
#ifndef ZARAZOD_PORT_WINAPI_ATOMIC_REPLACE_H_
#define ZARAZOD_PORT_WINAPI_ATOMIC_REPLACE_H_

#include <sys/types.h>

#include <string>

#include <windows.h>

namespace winapi {
namespace fs {

class AtomicReplace final {
 public:
  explicit AtomicReplace(std::string target, mode_t new_file_mode = 0666,
                         bool durable = true);
  ~AtomicReplace();
  AtomicReplace(const AtomicReplace&) = delete;
  AtomicReplace& operator=(const AtomicReplace&) = delete;

  // Creates the temporary file. ERROR_SUCCESS or the Win32 code of the
  // failure (the folder is missing or not writable, ...).
  DWORD Open();
  // Appends to the temporary file; the first failure stays the answer of
  // every later Write and of Commit.
  DWORD Write(const void* data, size_t size);
  // Puts the written bytes in the target's place. After a failure the
  // target is as it was and the temporary file is gone.
  DWORD Commit();

  const std::string& temporary_path() const { return temporary_; }

 private:
  void Discard();

  const std::string target_;
  const mode_t new_file_mode_;
  const bool durable_;
  std::string temporary_;
  int fd_ = -1;
  DWORD failure_ = ERROR_SUCCESS;
};

// Open, Write and Commit of `bytes` in one call.
DWORD ReplaceFileContent(const std::string& target, const std::string& bytes,
                         mode_t new_file_mode = 0666, bool durable = true);

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_ATOMIC_REPLACE_H_
