// What an emulated drive is: its identity, its tray and the medium it holds
// when it is made, and the faults it shows. A drives file (drives_file.h)
// gives one per section; tests may build them directly. Every member
// starts at the value a drives file gives when the key is missing.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_DESCRIPTION_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_DESCRIPTION_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include <winapi/optical/profiles.h>

namespace winapi {
namespace optical {

// How much of a medium is written.
enum class MediumState {
  kBlank,       // nothing recorded
  kAppendable,  // data recorded, the disc not closed
  kClosed,      // data recorded and the disc closed (finalized)
};

// Sectors first .. last, both included.
struct SectorRange {
  uint64_t first = 0;
  uint64_t last = 0;
  bool operator==(const SectorRange& other) const {
    return first == other.first && last == other.last;
  }
};

struct DriveDescription {
  // The drive letter, 'D'..'Z' (upper case; 'A', 'B' and 'C' are refused).
  wchar_t letter = L'E';

  // Identity texts, as IDiscRecorder2 reports them.
  std::wstring vendor = L"ZARAZOD";
  std::wstring product = L"Emulated Writer";
  std::wstring revision = L"1.00";

  // The profiles the drive supports, in the order it reports them.
  std::vector<Profile> profiles = DefaultSupportedProfiles();
  // The tray closes by itself (a tray-loading drive); a slot or laptop
  // drive that cannot load refuses CloseTray and is closed by hand.
  bool can_load = true;
  // The tray is open when the drive is made.
  bool tray_open = false;

  // The loaded medium's profile; kProfileNone for an empty drive.
  Profile medium = kProfileDvdDashRecordable;
  MediumState state = MediumState::kBlank;
  // Sectors on the medium; 0 for the standard capacity of its kind.
  uint64_t capacity = 0;
  // The medium's data file (POSIX path). Empty: the data lives in memory and
  // is lost with the drive (for tests that do not look at it). A drives file
  // always gives a path: the key's, made absolute against the file's folder,
  // or "<letter>.iso" beside the file.
  std::string image;
  // Write speed in sectors per second of the port clock; 0 for unthrottled.
  uint64_t speed = 0;

  // Faults.
  // The first `busy` write attempts answer kBecomingReady.
  uint32_t busy = 0;
  // A write that reaches this sector fails there (the sectors before it are
  // written).
  std::optional<uint64_t> fail_at;
  // The drive starts empty and the medium above appears, as if put in by
  // hand (tray pushed in too), this many milliseconds of the port clock
  // after the drive was made. Needs a medium.
  std::optional<uint64_t> insert_after_ms;
  // The drive cannot be initialised (an invalid device).
  bool init_fails = false;
  // Sectors that fail when the medium is read back.
  std::vector<SectorRange> unreadable;

  // Not empty: the letter is bound to this libburn address ("/dev/sr0",
  // "stdio:/path/file.iso") and no drive is emulated; the members above
  // then mean nothing.
  std::string device;

  // The capacity in force: `capacity`, or the standard one of `medium`.
  uint64_t EffectiveCapacity() const;

  bool operator==(const DriveDescription& other) const;
  bool operator!=(const DriveDescription& other) const {
    return !(*this == other);
  }
};

// A description with the defaults for `letter` whose image is
// "<folder>/<letter>.iso" (what a drives file in `folder` gives a section
// without keys).
DriveDescription DescribeDrive(wchar_t letter, const std::string& folder);

// Why a description cannot make a drive (a bad letter, an unknown profile,
// insert_after without a medium, an unreadable range that ends before it
// starts), in words naming the member; empty when it can.
std::wstring CheckDescription(const DriveDescription& description);

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_DESCRIPTION_H_
