// The drives file is written by hand, so any bytes must either describe
// drives that can be made or be refused with a message naming the file and
// a line of it. What is accepted is written back as a drives file (UTF-16,
// every key given) and must read back to the same descriptions: a value the
// reader takes must mean one thing only.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <winapi/optical/drives_file.h>
#include <winapi/utf16.h>

namespace {

using winapi::optical::DriveDescription;
using winapi::optical::DrivesFileError;
using winapi::optical::MediumState;
using winapi::optical::ParseDrivesText;

constexpr size_t kMaxInput = 32 * 1024;
const char kFile[] = "/fuzz/cfg/drives.ini";

void Check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "drives_file_fuzz: %s\n", what);
  abort();
}

std::wstring Number(uint64_t value, bool hex) {
  if (!hex) return std::to_wstring(value);
  std::wstring digits;
  do {
    digits.insert(digits.begin(), L"0123456789abcdef"[value % 16]);
    value /= 16;
  } while (value != 0);
  return L"0x" + digits;
}

// A text that a quoted value carries unchanged.
bool Quotable(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\n' || c == L'\r') return false;
  }
  return true;
}

// The description as drives-file text; false when one of its texts cannot
// be written so that it reads back unchanged.
bool Write(const DriveDescription& d, std::wstring* out) {
  std::wstring image(d.image.begin(), d.image.end());  // checked below
  if (!Quotable(d.vendor) || !Quotable(d.product) || !Quotable(d.revision)) {
    return false;
  }
  for (char c : d.image) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\r') return false;
  }
  *out += L"[";
  *out += d.letter;
  *out += L"]\n";
  *out += L"vendor = \"" + d.vendor + L"\"\n";
  *out += L"product = \"" + d.product + L"\"\n";
  *out += L"revision = \"" + d.revision + L"\"\n";
  *out += L"profiles =";
  for (auto p : d.profiles) *out += L" " + Number(static_cast<uint64_t>(p), true);
  *out += L"\n";
  *out += d.can_load ? L"can_load = yes\n" : L"can_load = no\n";
  *out += d.tray_open ? L"tray = open\n" : L"tray = closed\n";
  *out += d.medium == 0 ? L"medium = none\n"
                        : L"medium = " + Number(static_cast<uint64_t>(d.medium), false) + L"\n";
  *out += d.state == MediumState::kBlank        ? L"state = blank\n"
          : d.state == MediumState::kAppendable ? L"state = appendable\n"
                                                : L"state = closed\n";
  // capacity 0 has no spelling: a missing key gives it.
  if (d.capacity != 0) *out += L"capacity = " + Number(d.capacity, true) + L"\n";
  *out += L"image = \"" + image + L"\"\n";
  *out += L"speed = " + Number(d.speed, false) + L"\n";
  *out += L"busy = " + Number(d.busy, false) + L"\n";
  *out += L"fail_at = " + (d.fail_at ? Number(*d.fail_at, false) : L"none") + L"\n";
  if (d.insert_after_ms) {
    const std::wstring millis = std::to_wstring(*d.insert_after_ms % 1000 + 1000);
    *out += L"insert_after = " + std::to_wstring(*d.insert_after_ms / 1000) + L"." +
            millis.substr(1) + L"\n";
  } else {
    *out += L"insert_after = none\n";
  }
  *out += d.init_fails ? L"init_fails = 1\n" : L"init_fails = 0\n";
  *out += L"unreadable =";
  if (d.unreadable.empty()) *out += L" none";
  for (const auto& r : d.unreadable) {
    *out += L" " + Number(r.first, false) + L"-" + Number(r.last, true) + L",";
  }
  *out += L"\n\n";
  return true;
}

void CheckAccepted(const std::vector<DriveDescription>& drives) {
  for (size_t i = 0; i < drives.size(); ++i) {
    const DriveDescription& d = drives[i];
    Check(d.letter >= L'D' && d.letter <= L'Z', "a drive letter outside D to Z");
    Check(i == 0 || drives[i - 1].letter < d.letter, "letters not in order or repeated");
    Check(winapi::optical::CheckDescription(d).empty(), "an accepted drive cannot be made");
    Check(!d.image.empty() && d.image[0] == '/', "an image path that is not absolute");
    d.EffectiveCapacity();
  }
  std::wstring text;
  for (const DriveDescription& d : drives) {
    if (!Write(d, &text)) return;
  }
  const std::string bytes = "\xFF\xFE" + winapi::ToUtf16Le(text);
  std::vector<DriveDescription> again;
  DrivesFileError error;
  if (!ParseDrivesText(bytes, kFile, &again, &error)) {
    fprintf(stderr, "%ls\n", error.message.c_str());
    Check(false, "accepted drives written back are refused");
  }
  Check(again == drives, "accepted drives read back differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<DriveDescription> drives(1);  // must be emptied on refusal
  DrivesFileError error;
  if (ParseDrivesText(text, kFile, &drives, &error)) {
    Check(error.code == ERROR_SUCCESS && error.message.empty(),
          "an accepted file reports an error");
    CheckAccepted(drives);
  } else {
    Check(drives.empty(), "a refused file leaves descriptions behind");
    Check(error.code == ERROR_INVALID_DATA, "a refused file without its code");
    const std::wstring prefix = std::wstring(kFile, kFile + sizeof kFile - 1) + L":";
    Check(error.message.compare(0, prefix.size(), prefix) == 0,
          "a refusal that does not name the file");
  }
  return 0;
}
