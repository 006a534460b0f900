// The IMAPI2 profile numbers as the library sees them: their names for log
// lines, which of them make a drive a writer, and the media flag word each
// kind of medium stands for.
#ifndef ZARAZOD_SRC_IMAPI_QVPROFILES_H_
#define ZARAZOD_SRC_IMAPI_QVPROFILES_H_

#include <windows.h>
#include <imapi2.h>

#include <utility>
#include <vector>

namespace qvlib {

// Media flag word bits (the writer's capabilities and a medium's type).
constexpr DWORD QV_MEDIA_REWRITABLE = 0x1;
constexpr DWORD QV_MEDIA_CD = 0x2;
constexpr DWORD QV_MEDIA_CD_WRITE_ONCE = 0x4;
constexpr DWORD QV_MEDIA_DVD = 0x10;
constexpr DWORD QV_MEDIA_DVD_DASH = 0x20;
constexpr DWORD QV_MEDIA_DVD_PLUS = 0x40;
constexpr DWORD QV_MEDIA_DUAL_LAYER = 0x100;
constexpr DWORD QV_MEDIA_DVD_DASH_DUAL_LAYER = 0x200;
constexpr DWORD QV_MEDIA_DVD_PLUS_DUAL_LAYER = 0x400;
constexpr DWORD QV_MEDIA_DVD_RAM = 0x1000;
constexpr DWORD QV_MEDIA_BD = 0x2000000;
constexpr DWORD QV_MEDIA_BD_RECORDABLE = 0x4000000;

struct ProfileName {
  LONG profile;
  const wchar_t* name;
};

// Every value of the published profile enumeration with its name, in
// ascending order; `*count` rows.
const ProfileName* ProfileNames(size_t* count);
// The name of `profile`, or NULL for a value outside the enumeration.
const wchar_t* ProfileNameOf(LONG profile);

typedef std::vector<std::pair<LONG, DWORD>> ProfileFlagTable;

// The process's (profile, media flag word) table. It is empty until the
// first writer is made (FillProfileMediaFlags); it then holds the kinds of
// medium the library knows and lives until the process ends. Only read it
// once a writer exists.
ProfileFlagTable& ProfileMediaFlags();
// Fills the table when it is still empty; safe from any thread.
void FillProfileMediaFlags();
// The flag word of `profile` in the table, 0 when it has no row.
DWORD MediaFlagsOf(LONG profile);

// The flag word of a medium whose current profiles are `profiles`: that
// of the last readable element (0 for none, or for one without a row).
// Destroys the array.
DWORD CurrentMediaType(SAFEARRAY* profiles);

// Whether a drive that supports `profile` can record: the write-once and
// rewritable kinds of CD, DVD-, DDCD, BD and HD DVD, and write-once MO.
// DVD+ kinds, DVD-RAM, HD DVD-RAM and erasable MO are not in the set.
bool IsRecordableProfile(LONG profile);

// Calls `visit(profile)` for each VT_I4 element of a profile array, from
// its lower to its upper bound, skipping elements that cannot be read or
// are of another type, and then destroys the array. NULL does nothing.
template <class Visit>
void ForEachProfile(SAFEARRAY* profiles, Visit visit);

}  // namespace qvlib

#include "imapi/qvprofiles_inl.h"

#endif  // ZARAZOD_SRC_IMAPI_QVPROFILES_H_
