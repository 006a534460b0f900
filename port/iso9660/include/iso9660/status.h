// The outcome of an engine operation: a code the callers map to their own
// error space (HRESULTs, Win32 codes, kit error records), the errno behind
// it when the system gave one, and a message naming what failed.
#ifndef ZARAZOD_PORT_ISO9660_STATUS_H_
#define ZARAZOD_PORT_ISO9660_STATUS_H_

#include <string>
#include <utility>

namespace iso9660 {

enum class StatusCode {
  kOk = 0,
  kInvalidArgument,  // a bad name, option or range given by the caller
  kNotFound,         // a path inside an image, or a source path, is missing
  kExists,           // the target exists and overwriting was not allowed
  kTooLarge,         // a file of 4 GiB or more, or limits of the format
  kNoSpace,          // the image exceeds the sector limit, or the disk is full
  kSourceMissing,    // a file source vanished after it was added
  kSourceChanged,    // a file source no longer has the size it was added with
  kIo,               // the system refused a read or write (see sys_error())
  kMediaError,       // a sector source could not read a sector
  kCorrupt,          // an image breaks the format (hostile or damaged)
  kUnsupported,      // valid but outside what the engine handles
  kAborted,          // the progress callback asked to stop
  kNotADirectory,
  kIsADirectory,
};

class Status {
 public:
  Status() = default;  // success
  Status(StatusCode code, std::string message, int sys_error = 0)
      : code_(code), sys_error_(sys_error), message_(std::move(message)) {}

  static Status Ok() { return Status(); }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  // The errno that caused the failure, 0 when none did.
  int sys_error() const { return sys_error_; }
  const std::string& message() const { return message_; }
  // "code name: message" for logs and test failures.
  std::string ToString() const;

 private:
  StatusCode code_ = StatusCode::kOk;
  int sys_error_ = 0;
  std::string message_;
};

const char* StatusCodeName(StatusCode code);

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_STATUS_H_
