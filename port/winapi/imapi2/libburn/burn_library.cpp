#include "burn_library.h"

#include <string.h>

#include <libburn/libburn.h>

#include <winapi/optical/drive_messages.h>

// libburn puts its C declarations in this namespace for C++.
using namespace burn;  // NOLINT

namespace winapi {
namespace optical {

std::mutex& BurnDriveListLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

bool StartBurnLibrary() {
  static const bool started = [] {
    if (burn_initialize() != 1) return false;
    // Notes and above are queued for DrainBurnMessages, nothing is printed:
    // a host's standard error is its own.
    burn_msgs_set_severities(const_cast<char*>("NOTE"),
                             const_cast<char*>("NEVER"),
                             const_cast<char*>("libburn"));
    // A drive another process has open is busy, not ours to wait for.
    burn_preset_device_open(1, 0, 1);
    return true;
  }();
  return started;
}

void BurnFailure::Add(const std::string& words, int error) {
  if (error != 0) os_errno = error;
  if (text.find(words) != std::string::npos) return;
  if (!text.empty()) text += "; ";
  text += words;
}

BurnRemark BurnRemarkOf(const char* severity) {
  static const struct {
    const char* name;
    BurnRemark remark;
  } kRemarks[] = {{"WARNING", BurnRemark::kWarning},
                  {"HINT", BurnRemark::kHint},
                  {"NOTE", BurnRemark::kNote},
                  {"UPDATE", BurnRemark::kNote},
                  {"DEBUG", BurnRemark::kNote}};
  for (const auto& each : kRemarks) {
    if (strcmp(severity, each.name) == 0) return each.remark;
  }
  // A name we do not know is above the queue's threshold: better a
  // failure's words kept than lost among remarks.
  return BurnRemark::kFailure;
}

void DrainBurnMessages(const std::wstring& drive, BurnFailure* failures) {
  if (!StartBurnLibrary()) return;
  int code = 0;
  int os_errno = 0;
  char text[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &os_errno,
                          severity) == 1) {
    std::string words = text;
    const BurnRemark remark = BurnRemarkOf(severity);
    if (remark != BurnRemark::kFailure) {
      // libburn ends some texts with a line break of its own.
      while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) {
        words.pop_back();
      }
      SendDriveMessage(remark == BurnRemark::kWarning ? DRIVE_MESSAGE_WARNING
                       : remark == BurnRemark::kHint  ? DRIVE_MESSAGE_HINT
                                                      : DRIVE_MESSAGE_NOTE,
                       L"libburn", drive, words);
      continue;
    }
    if (os_errno != 0) {
      char buffer[256];
      words += " : ";
      words += strerror_r(os_errno, buffer, sizeof buffer);
    }
    failures->Add(words, os_errno);
  }
}

BurnFailure DrainBurnMessages(const std::wstring& drive) {
  BurnFailure failures;
  DrainBurnMessages(drive, &failures);
  return failures;
}

}  // namespace optical
}  // namespace winapi
