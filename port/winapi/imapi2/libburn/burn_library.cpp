#include "burn_library.h"

#include <string.h>

#include <mutex>

#include <libburn/libburn.h>

// libburn puts its C declarations in this namespace for C++.
using namespace burn;  // NOLINT

namespace winapi {
namespace optical {
namespace {

std::mutex& SinkLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

BurnMessageSink& Sink() {
  static BurnMessageSink* sink = new BurnMessageSink();
  return *sink;
}

BurnMessageLevel LevelOf(const char* severity) {
  static const char* const kErrors[] = {"FATAL", "ABORT", "FAILURE",
                                        "CRITICAL", "SORRY"};
  for (const char* each : kErrors) {
    if (strcmp(severity, each) == 0) return BurnMessageLevel::kError;
  }
  if (strcmp(severity, "WARNING") == 0 || strcmp(severity, "HINT") == 0) {
    return BurnMessageLevel::kWarning;
  }
  if (strcmp(severity, "NOTE") == 0 || strcmp(severity, "UPDATE") == 0) {
    return BurnMessageLevel::kInfo;
  }
  return BurnMessageLevel::kDebug;
}

}  // namespace

std::mutex& BurnDriveListLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

bool StartBurnLibrary() {
  static const bool started = [] {
    if (burn_initialize() != 1) return false;
    // Everything is queued for DrainBurnMessages, nothing printed: a host's
    // standard error is its own.
    burn_msgs_set_severities(const_cast<char*>("DEBUG"),
                             const_cast<char*>("NEVER"),
                             const_cast<char*>("libburn"));
    // A drive another process has open is busy, not ours to wait for.
    burn_preset_device_open(1, 0, 1);
    return true;
  }();
  return started;
}

void SetBurnMessageSink(BurnMessageSink sink) {
  std::lock_guard<std::mutex> hold(SinkLock());
  Sink() = std::move(sink);
}

BurnFailure DrainBurnMessages() {
  BurnFailure last_error;
  if (!StartBurnLibrary()) return last_error;
  int code = 0;
  int os_errno = 0;
  char text[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &os_errno,
                          severity) == 1) {
    const BurnMessageLevel level = LevelOf(severity);
    std::string line = text;
    if (os_errno != 0) line += std::string(" (") + strerror(os_errno) + ")";
    if (level == BurnMessageLevel::kError) {
      last_error.text = line;
      last_error.os_errno = os_errno;
    }
    std::lock_guard<std::mutex> hold(SinkLock());
    if (Sink()) Sink()(level, line);
  }
  return last_error;
}

}  // namespace optical
}  // namespace winapi
