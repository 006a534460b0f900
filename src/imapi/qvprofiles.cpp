/*
 * Answers questions about an IMAPI profile number by scanning small tables: its name, its media
 * flag word and whether it counts as recordable. Names and recordability come straight from
 * constant arrays and work at any time. The flag words are read from a shared vector that starts
 * empty, so FillProfileMediaFlags must have finished before MediaFlagsOf or CurrentMediaType is
 * used; until then both give 0. The fill takes a lock but the readers do not, which is sound as
 * long as the table stays unchanged after the fill.
 */
#include "imapi/qvprofiles.h"

#include <iterator>
#include <mutex>

namespace qvlib {
namespace {

// Builds value and text from one token, so the two cannot drift apart: the CD-ROM row becomes
// {IMAPI_PROFILE_TYPE_CDROM, L"IMAPI_PROFILE_TYPE_CDROM"}.
#define QV_PROFILE_ROW(name) {name, L## #name}
const ProfileName kProfileNames[] = {
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_INVALID),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_NON_REMOVABLE_DISK),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_REMOVABLE_DISK),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_MO_ERASABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_MO_WRITE_ONCE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_AS_MO),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_CDROM),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_CD_RECORDABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_CD_REWRITABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVDROM),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_DASH_RECORDABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_RAM),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_DASH_REWRITABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_DASH_RW_SEQUENTIAL),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_SEQUENTIAL),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_LAYER_JUMP),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_PLUS_RW),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_PLUS_R),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DDCDROM),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DDCD_RECORDABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DDCD_REWRITABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_PLUS_RW_DUAL),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_DVD_PLUS_R_DUAL),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_BD_ROM),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_BD_R_SEQUENTIAL),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_BD_R_RANDOM_RECORDING),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_BD_REWRITABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_HD_DVD_ROM),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_HD_DVD_RECORDABLE),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_HD_DVD_RAM),
    QV_PROFILE_ROW(IMAPI_PROFILE_TYPE_NON_STANDARD),
};
#undef QV_PROFILE_ROW
// Checks the number of rows alone. Adding a profile means changing the 31 too; a row entered twice
// in place of another would still pass.
static_assert(sizeof kProfileNames / sizeof kProfileNames[0] == 31,
              "one row per value of the enumeration");

// The kinds of medium the library tells apart, in the table's order.
const std::pair<LONG, DWORD> kMediaFlags[] = {
    {IMAPI_PROFILE_TYPE_CDROM, QV_MEDIA_CD},
    {IMAPI_PROFILE_TYPE_CD_RECORDABLE, QV_MEDIA_CD | QV_MEDIA_CD_WRITE_ONCE},
    {IMAPI_PROFILE_TYPE_CD_REWRITABLE, QV_MEDIA_CD | QV_MEDIA_REWRITABLE},
    {IMAPI_PROFILE_TYPE_DVDROM, QV_MEDIA_DVD},
    {IMAPI_PROFILE_TYPE_DVD_DASH_RECORDABLE, QV_MEDIA_DVD | QV_MEDIA_DVD_DASH},
    {IMAPI_PROFILE_TYPE_DVD_PLUS_R, QV_MEDIA_DVD | QV_MEDIA_DVD_PLUS},
    {IMAPI_PROFILE_TYPE_DVD_DASH_RW_SEQUENTIAL,
     QV_MEDIA_DVD | QV_MEDIA_DVD_DASH | QV_MEDIA_REWRITABLE},
    {IMAPI_PROFILE_TYPE_DVD_PLUS_RW,
     QV_MEDIA_DVD | QV_MEDIA_DVD_PLUS | QV_MEDIA_REWRITABLE},
    {IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_SEQUENTIAL,
     QV_MEDIA_DUAL_LAYER | QV_MEDIA_DVD_DASH_DUAL_LAYER},
    {IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_LAYER_JUMP,
     QV_MEDIA_DUAL_LAYER | QV_MEDIA_DVD_DASH_DUAL_LAYER},
    {IMAPI_PROFILE_TYPE_DVD_PLUS_R_DUAL,
     QV_MEDIA_DUAL_LAYER | QV_MEDIA_DVD_PLUS_DUAL_LAYER},
    {IMAPI_PROFILE_TYPE_DVD_RAM, QV_MEDIA_DVD_RAM},
    {IMAPI_PROFILE_TYPE_BD_ROM, QV_MEDIA_BD},
    {IMAPI_PROFILE_TYPE_BD_REWRITABLE,
     QV_MEDIA_BD | QV_MEDIA_BD_RECORDABLE | QV_MEDIA_REWRITABLE},
    {IMAPI_PROFILE_TYPE_BD_R_SEQUENTIAL, QV_MEDIA_BD | QV_MEDIA_BD_RECORDABLE},
    {IMAPI_PROFILE_TYPE_BD_R_RANDOM_RECORDING,
     QV_MEDIA_BD | QV_MEDIA_BD_RECORDABLE},
};

// Kept apart from the media flags because neither follows from the other: write-once MO is listed
// here but has no flag row, while DVD+R has a flag row but is not listed here.
const LONG kRecordableProfiles[] = {
    IMAPI_PROFILE_TYPE_MO_WRITE_ONCE,
    IMAPI_PROFILE_TYPE_CD_RECORDABLE,
    IMAPI_PROFILE_TYPE_CD_REWRITABLE,
    IMAPI_PROFILE_TYPE_DVD_DASH_RECORDABLE,
    IMAPI_PROFILE_TYPE_DVD_DASH_REWRITABLE,
    IMAPI_PROFILE_TYPE_DVD_DASH_RW_SEQUENTIAL,
    IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_SEQUENTIAL,
    IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_LAYER_JUMP,
    IMAPI_PROFILE_TYPE_DDCD_RECORDABLE,
    IMAPI_PROFILE_TYPE_DDCD_REWRITABLE,
    IMAPI_PROFILE_TYPE_BD_R_SEQUENTIAL,
    IMAPI_PROFILE_TYPE_BD_R_RANDOM_RECORDING,
    IMAPI_PROFILE_TYPE_BD_REWRITABLE,
    IMAPI_PROFILE_TYPE_HD_DVD_RECORDABLE,
};

// Allocated once and never destroyed, like the table it guards, so it can still be locked during
// static destruction. Initialising the local static is itself thread-safe.
std::mutex& TableLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

}  // namespace

// Returns static storage that the caller must not free. `count` may be null when the number of
// rows is not wanted.
const ProfileName* ProfileNames(size_t* count) {
  if (count != nullptr) *count = sizeof kProfileNames / sizeof kProfileNames[0];
  return kProfileNames;
}

// The null for an unknown value has to be handled before the result is used as a string.
const wchar_t* ProfileNameOf(LONG profile) {
  for (const ProfileName& row : kProfileNames) {
    if (row.profile == profile) return row.name;
  }
  return nullptr;
}

ProfileFlagTable& ProfileMediaFlags() {
  // Never destroyed: writers may outlive static destruction in a host.
  static ProfileFlagTable* table = new ProfileFlagTable;
  return *table;
}

void FillProfileMediaFlags() {
  // Held across both the emptiness test and the assignment, so two threads making their first
  // writer cannot both fill the table. Later calls find it filled and leave its rows where they
  // are.
  std::lock_guard<std::mutex> hold(TableLock());
  ProfileFlagTable& table = ProfileMediaFlags();
  if (!table.empty()) return;
  table.assign(std::begin(kMediaFlags), std::end(kMediaFlags));
}

// For DVD+RW the row gives 0x10 | 0x40 | 0x1 = 0x51. Dual-layer rows do not carry QV_MEDIA_DVD:
// DVD+R DL gives 0x100 | 0x400 = 0x500, so a test for that bit alone misses them.
DWORD MediaFlagsOf(LONG profile) {
  for (const auto& row : ProfileMediaFlags()) {
    if (row.first == profile) return row.second;
  }
  return 0;
}

DWORD CurrentMediaType(SAFEARRAY* profiles) {
  // A medium of several profiles (a DVD-RW in two modes, say) is taken for
  // the last one the drive lists.
  DWORD type = 0;
  // Each visit overwrites `type`; the flags are not combined. CD-R followed by DVD+R gives 0x6,
  // then 0x50, and 0x50 is returned. A last profile without a row resets the result to 0. The
  // array is gone after this call.
  ForEachProfile(profiles, [&type](LONG profile) { type = MediaFlagsOf(profile); });
  return type;
}

bool IsRecordableProfile(LONG profile) {
  for (LONG recordable : kRecordableProfiles) {
    if (recordable == profile) return true;
  }
  return false;
}

}  // namespace qvlib
