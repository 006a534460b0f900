// The media kinds the emulated drives know.
#include <winapi/optical/profiles.h>

#include <algorithm>

namespace winapi {
namespace optical {
namespace {

// Answers questions about media profiles from fixed lists and keeps no state. The lists are
// separate, so a new profile has to be entered by hand in each one it belongs to. They nest: the
// overwrite-only profiles are all rewritable, and the rewritable ones are all writable and known.
constexpr Profile kKnownProfiles[] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0008, 0x0009,
    0x000A, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016,
    0x001A, 0x001B, 0x0020, 0x0021, 0x0022, 0x002A, 0x002B, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0050, 0x0051, 0x0052, 0xFFFF,
};
// Catches an entry dropped or added by accident, but not a wrong or doubled number.
static_assert(sizeof kKnownProfiles / sizeof kKnownProfiles[0] == 31,
              "IMAPI_PROFILE_TYPE has 31 values");

bool Contains(std::initializer_list<Profile> set, Profile profile) {
  return std::find(set.begin(), set.end(), profile) != set.end();
}

}  // namespace

bool IsKnownProfile(Profile profile) {
  return std::find(std::begin(kKnownProfiles), std::end(kKnownProfiles),
                   profile) != std::end(kKnownProfiles);
}

bool IsWritableProfile(Profile profile) {
  return Contains(
      {0x03, 0x04, 0x05, 0x09, 0x0A, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
       0x1A, 0x1B, 0x21, 0x22, 0x2A, 0x2B, 0x41, 0x42, 0x43, 0x51, 0x52},
      profile);
}

bool IsRewritableProfile(Profile profile) {
  return Contains({0x03, 0x0A, 0x12, 0x13, 0x14, 0x1A, 0x22, 0x2A, 0x43, 0x52},
                  profile);
}

// Narrower than rewritable: 0x13 is in both lists, while 0x14 is rewritable only. BurnDevice looks
// for a recorded volume on these media instead of going by the disc status.
bool IsOverwriteOnlyProfile(Profile profile) {
  return Contains({0x03, 0x12, 0x13, 0x1A, 0x2A, 0x43, 0x52}, profile);
}

// Counts sectors, not bytes. Known profiles without an entry, such as 0x02 or 0xFFFF, give 0, so a
// caller must take 0 as no standard size.
uint64_t StandardCapacity(Profile profile) {
  switch (profile) {
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x20:
    case 0x21:
    case 0x22:
      return 359844;
    case 0x10:
    case 0x11:
    case 0x13:
    case 0x14:
      return 2298496;
    case 0x1A:
    case 0x1B:
      return 2295104;
    case 0x12:
      return 2236704;
    case 0x15:
    case 0x16:
      return 4171712;
    case 0x2A:
    case 0x2B:
      return 4173824;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      return 12219392;
    case 0x50:
    case 0x51:
    case 0x52:
      return 7324218;
    default:
      return 0;
  }
}

std::vector<Profile> DefaultSupportedProfiles() {
  return {kProfileCdRecordable,
          kProfileCdRewritable,
          kProfileDvdRom,
          kProfileDvdDashRecordable,
          kProfileDvdDashRewritable,
          kProfileDvdDashRwSequential,
          kProfileDvdPlusRw,
          kProfileDvdPlusR,
          kProfileDvdPlusRDual,
          kProfileBdRom,
          kProfileBdRSequential,
          kProfileBdRRandomRecording,
          kProfileBdRewritable};
}

}  // namespace optical
}  // namespace winapi
