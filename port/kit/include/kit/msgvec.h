// MSGVEC: the mastering kit's error record, and the message of each code.
//
// Every failure of a build is raised as a C++ exception of type MSGVEC*,
// a record allocated by the kit that the catcher frees with KitFreeMsgVec.
// Its words are 32-bit numbers (system error codes, sector numbers, sizes
// split in halves), so that the same record serves 32- and 64-bit builds.
#ifndef ZARAZOD_PORT_KIT_MSGVEC_H_
#define ZARAZOD_PORT_KIT_MSGVEC_H_

#include <windows.h>

constexpr int kMsgVecArgs = 8;
constexpr int kMsgVecFurtherArgs = 8;

struct MSGVEC {
  LONG code;           // a KIT_E_ code, negative
  LONG argCount;       // words used in args
  LONG secondaryCode;  // a further KIT_E_ code that says more; 0 for none
  LONG furtherCount;   // words used in further
  DWORD args[kMsgVecArgs];
  DWORD further[kMsgVecFurtherArgs];
};

// Error codes. The templates below say what each code's words mean.
constexpr LONG KIT_E_INTERNAL = -1;           // arg 0: a detail number
constexpr LONG KIT_E_OUT_OF_MEMORY = -2;
constexpr LONG KIT_E_INVALID_SETTINGS = -3;   // arg 0: which setting
constexpr LONG KIT_E_ABORTED = -100;          // the abort event was signalled
constexpr LONG KIT_E_TARGET_OPEN = -101;      // arg 0: system error
constexpr LONG KIT_E_TARGET_WRITE = -102;     // arg 0: system error, 1: sector
constexpr LONG KIT_E_SOURCE_READ = -103;      // arg 0: system error, 1: sector
constexpr LONG KIT_E_SOURCE_CHANGED = -104;   // arg 0: sector
constexpr LONG KIT_E_FILE_TOO_LARGE = -105;   // arg 0/1: size, high/low half
constexpr LONG KIT_E_IMAGE_TOO_LARGE = -106;  // too many sectors or folders
constexpr LONG KIT_E_BOOT_IMAGE = -107;       // arg 0: system error
constexpr LONG KIT_E_TARGET_EXISTS = -108;    // the overwrite was refused
constexpr LONG KIT_E_UNSUPPORTED = -109;      // arg 0: which option
// Secondary code: the system error of args[0] in words.
constexpr LONG KIT_E_SYSTEM_ERROR = -200;

// A record with `code`, the first `argCount` words of `args`, and
// `secondaryCode`; null only when memory runs out.
MSGVEC* KitAllocMsgVec(LONG code, int argCount, const DWORD* args,
                       LONG secondaryCode);
// Frees a record from the kit; null is allowed.
void KitFreeMsgVec(MSGVEC* record);

// The wide printf-style template of `code`, which takes the record's eight
// words as 32-bit unsigned arguments in order (a template uses the first
// ones and ignores the rest). An unknown code gives a fixed text without
// directives. The text is static.
const wchar_t* KitGetMessageTemplate(LONG code);

namespace kit {

// Throws a new record as MSGVEC*. When even the record cannot be allocated,
// std::bad_alloc goes out instead: a static record would be freed by the
// catcher.
[[noreturn]] void Raise(LONG code, int argCount = 0, const DWORD* args = nullptr,
                        LONG secondaryCode = 0);
[[noreturn]] void Raise(LONG code, DWORD arg0);
[[noreturn]] void Raise(LONG code, DWORD arg0, DWORD arg1);

}  // namespace kit

#endif  // ZARAZOD_PORT_KIT_MSGVEC_H_
