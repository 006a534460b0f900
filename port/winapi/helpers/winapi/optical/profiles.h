// What the emulated drives know of media kinds: the IMAPI_PROFILE_TYPE
// numbers (MMC feature profiles), which of them can be written and how, and
// the standard capacity of a disc of each kind.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_PROFILES_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_PROFILES_H_

#include <stdint.h>

#include <vector>

namespace winapi {
namespace optical {

using Profile = int32_t;

// The profile numbers the drives deal in, named as IMAPI_PROFILE_TYPE names
// them (without its prefix).
constexpr Profile kProfileNone = 0x00;  // IMAPI_PROFILE_TYPE_INVALID
constexpr Profile kProfileCdRom = 0x08;
constexpr Profile kProfileCdRecordable = 0x09;
constexpr Profile kProfileCdRewritable = 0x0A;
constexpr Profile kProfileDvdRom = 0x10;
constexpr Profile kProfileDvdDashRecordable = 0x11;
constexpr Profile kProfileDvdRam = 0x12;
constexpr Profile kProfileDvdDashRewritable = 0x13;
constexpr Profile kProfileDvdDashRwSequential = 0x14;
constexpr Profile kProfileDvdDashRDualSequential = 0x15;
constexpr Profile kProfileDvdDashRDualLayerJump = 0x16;
constexpr Profile kProfileDvdPlusRw = 0x1A;
constexpr Profile kProfileDvdPlusR = 0x1B;
constexpr Profile kProfileDvdPlusRwDual = 0x2A;
constexpr Profile kProfileDvdPlusRDual = 0x2B;
constexpr Profile kProfileBdRom = 0x40;
constexpr Profile kProfileBdRSequential = 0x41;
constexpr Profile kProfileBdRRandomRecording = 0x42;
constexpr Profile kProfileBdRewritable = 0x43;

constexpr uint32_t kSectorSize = 2048;

// True for the 31 values of the published IMAPI_PROFILE_TYPE enumeration
// (0x0000 INVALID to 0xFFFF NON_STANDARD). A drives file may name no other.
bool IsKnownProfile(Profile profile);

// A disc of this kind takes data at all (CD-R, DVD+RW, BD-R, ...). Pressed
// kinds (CD-ROM, DVD-ROM, BD-ROM, HD DVD-ROM) and the non-disc profiles do
// not.
bool IsWritableProfile(Profile profile);
// A disc of this kind can be written again after it was written: CD-RW,
// DVD-RW (both modes), DVD+RW (and DL), DVD-RAM, BD-RE, HD DVD-RAM,
// erasable MO.
bool IsRewritableProfile(Profile profile);
// Rewritable in place, block by block, without an erase first (what
// IMAPI_FORMAT2_DATA_MEDIA_STATE_OVERWRITE_ONLY reports): DVD-RW restricted
// overwrite, DVD+RW (and DL), DVD-RAM, BD-RE, HD DVD-RAM, erasable MO.
// CD-RW and sequential DVD-RW are rewritable only by erasing them.
bool IsOverwriteOnlyProfile(Profile profile);

// Sectors of 2048 bytes on a standard 12 cm disc of this kind:
//   CD (80 min)                    359,844
//   DVD-R/-RW/-ROM               2,298,496
//   DVD+R/+RW                    2,295,104
//   DVD-RAM                      2,236,704
//   DVD-R DL                     4,171,712
//   DVD+R DL, DVD+RW DL          4,173,824
//   BD (single layer, 25 GB)    12,219,392
//   HD DVD (single layer, 15 GB) 7,324,218
// 0 for the kinds that are no disc. A drives file may give any capacity.
uint64_t StandardCapacity(Profile profile);

// What a drive supports when its description says nothing: a typical
// multi-format writer (CD-R/RW, DVD-ROM, DVD-R/RW, DVD+R/RW, DVD+R DL,
// BD-ROM, BD-R, BD-RE), in ascending order.
std::vector<Profile> DefaultSupportedProfiles();

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_PROFILES_H_
