// Descriptions of emulated drives and their checks.
#include <winapi/optical/drive_description.h>

#include <stdio.h>

namespace winapi {
namespace optical {
namespace {

// Digits come out lowest first into the buffer and are then copied in reverse. At least two are
// written: 0x8 gives "0x08", and 0 gives "0x00" because the do loop runs once even for zero.
std::wstring Hex(Profile profile) {
  wchar_t text[16];
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  unsigned value = static_cast<unsigned>(profile);
  int n = 0;
  do {
    text[n++] = kDigits[value % 16];
    value /= 16;
  } while (value && n < 8);
  if (n < 2) text[n++] = L'0';
  std::wstring result = L"0x";
  while (n > 0) result.push_back(text[--n]);
  return result;
}

}  // namespace

// A capacity of 0 in the description stands for the standard size of the medium's profile.
uint64_t DriveDescription::EffectiveCapacity() const {
  if (medium == kProfileNone) return 0;
  return capacity != 0 ? capacity : StandardCapacity(medium);
}

bool DriveDescription::operator==(const DriveDescription& other) const {
  return letter == other.letter && vendor == other.vendor &&
         product == other.product && revision == other.revision &&
         profiles == other.profiles && can_load == other.can_load &&
         tray_open == other.tray_open && medium == other.medium &&
         state == other.state && capacity == other.capacity &&
         image == other.image && speed == other.speed && busy == other.busy &&
         fail_at == other.fail_at && insert_after_ms == other.insert_after_ms &&
         init_fails == other.init_fails && unreadable == other.unreadable &&
         device == other.device;
}

// The image defaults to a file named after the letter: E with folder "/srv" gives "/srv/E.iso",
// and with an empty folder "E.iso". The letter is not checked here; CheckDescription does that.
DriveDescription DescribeDrive(wchar_t letter, const std::string& folder) {
  DriveDescription description;
  description.letter = letter;
  std::string name(1, static_cast<char>(letter));
  description.image =
      folder.empty() ? name + ".iso" : folder + "/" + name + ".iso";
  return description;
}

// Returns an empty string for a valid description. The word before the colon must stay the drives
// file's key, because Parser::Parse cuts it out to find the line to blame.
std::wstring CheckDescription(const DriveDescription& d) {
  if (d.letter < L'D' || d.letter > L'Z') {
    return L"letter: not a drive letter from D to Z";
  }
  for (Profile profile : d.profiles) {
    if (!IsKnownProfile(profile) || profile == kProfileNone) {
      return L"profiles: unknown profile " + Hex(profile);
    }
  }
  if (d.medium != kProfileNone && !IsKnownProfile(d.medium)) {
    return L"medium: unknown profile " + Hex(d.medium);
  }
  if (d.insert_after_ms && d.medium == kProfileNone) {
    return L"insert_after: the drive has no medium to insert";
  }
  // Ranges include both ends, so first equal to last is a valid single sector.
  for (const SectorRange& range : d.unreadable) {
    if (range.last < range.first) {
      return L"unreadable: a range ends before it starts";
    }
  }
  return std::wstring();
}

}  // namespace optical
}  // namespace winapi
