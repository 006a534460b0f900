#include "burn_library.h"

#include <string.h>

#include <libburn/libburn.h>

// libburn puts its C declarations in this namespace for C++.
using namespace burn;  // NOLINT

namespace winapi {
namespace optical {
namespace {

// libburn's severities that report a failure.
bool IsFailure(const char* severity) {
  static const char* const kFailures[] = {"FATAL", "ABORT", "FAILURE",
                                          "CRITICAL", "SORRY"};
  for (const char* each : kFailures) {
    if (strcmp(severity, each) == 0) return true;
  }
  return false;
}

}  // namespace

std::mutex& BurnDriveListLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

bool StartBurnLibrary() {
  static const bool started = [] {
    if (burn_initialize() != 1) return false;
    // Failures are queued for DrainBurnMessages, nothing is printed: a
    // host's standard error is its own.
    burn_msgs_set_severities(const_cast<char*>("SORRY"),
                             const_cast<char*>("NEVER"),
                             const_cast<char*>("libburn"));
    // A drive another process has open is busy, not ours to wait for.
    burn_preset_device_open(1, 0, 1);
    return true;
  }();
  return started;
}

BurnFailure DrainBurnMessages() {
  BurnFailure failure;
  if (!StartBurnLibrary()) return failure;
  int code = 0;
  int os_errno = 0;
  char text[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &os_errno,
                          severity) == 1) {
    if (!IsFailure(severity)) continue;
    std::string words = text;
    if (os_errno != 0) {
      char buffer[256];
      words += " : ";
      words += strerror_r(os_errno, buffer, sizeof buffer);
      failure.os_errno = os_errno;
    }
    // libburn repeats a failure for every block it could not write.
    if (failure.text.find(words) != std::string::npos) continue;
    if (!failure.text.empty()) failure.text += "; ";
    failure.text += words;
  }
  return failure;
}

}  // namespace optical
}  // namespace winapi
