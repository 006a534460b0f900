/*
 * Turns status codes and statuses into readable text for messages.
 */
#include "iso9660/status.h"

namespace iso9660 {

// The switch has no default, so compilers can warn about an unlisted enumerator; a value outside
// the enum gives "unknown".
const char* StatusCodeName(StatusCode code) {
  switch (code) {
    case StatusCode::kOk: return "ok";
    case StatusCode::kInvalidArgument: return "invalid argument";
    case StatusCode::kNotFound: return "not found";
    case StatusCode::kExists: return "exists";
    case StatusCode::kTooLarge: return "too large";
    case StatusCode::kNoSpace: return "no space";
    case StatusCode::kSourceMissing: return "source missing";
    case StatusCode::kSourceChanged: return "source changed";
    case StatusCode::kIo: return "i/o error";
    case StatusCode::kMediaError: return "media error";
    case StatusCode::kCorrupt: return "corrupt image";
    case StatusCode::kUnsupported: return "unsupported";
    case StatusCode::kAborted: return "aborted";
    case StatusCode::kNotADirectory: return "not a directory";
    case StatusCode::kIsADirectory: return "is a directory";
  }
  return "unknown";
}

std::string Status::ToString() const {
  // A success drops its message; a failure reads like "not found: cannot open x", the code's name
  // coming first.
  if (ok()) return "ok";
  return std::string(StatusCodeName(code_)) + ": " + message_;
}

}  // namespace iso9660
