/*
 * Pins which name a result code gets, on two levels. GetHResultName, reached through the Name
 * helper, must give the names of its own table and the text "Unknown error" for the codes tested
 * around and between them. FindResultNameForHosts must find a wider set and signals an unknown
 * code with a null pointer instead of a text. The expected names are spelled out as literals, so a
 * changed spelling, a shifted entry or a filled gap shows up as a mismatch with the code printed
 * in hex.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "imapi/qvhresultname.h"

namespace {

using qvlib::GetHResultName;

// Takes a DWORD because literals such as 0xC0AA0002 do not fit a signed 32-bit HRESULT. The result
// is a std::wstring, so the comparisons below are by content and not by pointer.
std::wstring Name(DWORD code) {
  return GetHResultName(static_cast<HRESULT>(code)).str();
}

// Published ranges: every code from `first` on has a name, in order; the
// code after the last one has none.
struct Range {
  // Code of names[0]; names[i] belongs to first + i. In the range at 0x00AA0004, for example, the
  // third name is expected for 0x00AA0006.
  DWORD first;
  std::vector<std::wstring> names;
};

TEST(HResultNameTest, EveryPublishedRangeIsNamedInOrder) {
  // Neighbouring ranges must keep at least one unnamed code between them, since both edges of a
  // range are checked for "Unknown error". The five names from 0xC0AA0600 end at 0xC0AA0604,
  // 0xC0AA0605 has none, and the next range starts at 0xC0AA0606.
  const Range ranges[] = {
      {0x00000000, {L"S_OK"}},
      {0x00AA0004, {L"S_IMAPI_SPEEDADJUSTED", L"S_IMAPI_ROTATIONADJUSTED", L"S_IMAPI_BOTHADJUSTED"}},
      {0x00AA0200, {L"S_IMAPI_COMMAND_HAS_SENSE_DATA"}},
      {0x80004003, {L"E_POINTER"}},
      {0x80004005, {L"E_FAIL"}},
      {0x8007000E, {L"E_OUTOFMEMORY"}},
      {0x80070057, {L"E_INVALIDARG"}},
      {0x80AA0900, {L"E_IMAPI_ERASE_RECORDER_IN_USE", L"E_IMAPI_ERASE_ONLY_ONE_RECORDER_SUPPORTED",
                    L"E_IMAPI_ERASE_DISC_INFORMATION_TOO_SMALL", L"E_IMAPI_ERASE_MODE_PAGE_2A_TOO_SMALL",
                    L"E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE", L"E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND",
                    L"E_IMAPI_ERASE_TOOK_LONGER_THAN_ONE_HOUR",
                    L"E_IMAPI_ERASE_UNEXPECTED_DRIVE_RESPONSE_DURING_ERASE",
                    L"E_IMAPI_ERASE_DRIVE_FAILED_SPINUP_COMMAND"}},
      {0xC0AA0002, {L"E_IMAPI_REQUEST_CANCELLED", L"E_IMAPI_RECORDER_REQUIRED"}},
      {0xC0AA0201, {L"E_IMAPI_RECORDER_NO_SUCH_MODE_PAGE", L"E_IMAPI_RECORDER_MEDIA_NO_MEDIA",
                    L"E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE", L"E_IMAPI_RECORDER_MEDIA_UPSIDE_DOWN",
                    L"E_IMAPI_RECORDER_MEDIA_BECOMING_READY", L"E_IMAPI_RECORDER_MEDIA_FORMAT_IN_PROGRESS",
                    L"E_IMAPI_RECORDER_MEDIA_BUSY", L"E_IMAPI_RECORDER_INVALID_MODE_PARAMETERS",
                    L"E_IMAPI_RECORDER_MEDIA_WRITE_PROTECTED", L"E_IMAPI_RECORDER_NO_SUCH_FEATURE",
                    L"E_IMAPI_RECORDER_FEATURE_IS_NOT_CURRENT",
                    L"E_IMAPI_RECORDER_GET_CONFIGURATION_NOT_SUPPORTED",
                    L"E_IMAPI_RECORDER_COMMAND_TIMEOUT", L"E_IMAPI_RECORDER_DVD_STRUCTURE_NOT_PRESENT",
                    L"E_IMAPI_RECORDER_MEDIA_SPEED_MISMATCH", L"E_IMAPI_RECORDER_LOCKED",
                    L"E_IMAPI_RECORDER_CLIENT_NAME_IS_NOT_VALID"}},
      {0xC0AA02FF, {L"E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE", L"E_IMAPI_LOSS_OF_STREAMING",
                    L"E_IMAPI_UNEXPECTED_RESPONSE_FROM_DEVICE"}},
      {0xC0AA0400, {L"E_IMAPI_DF2DATA_WRITE_IN_PROGRESS", L"E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS",
                    L"E_IMAPI_DF2DATA_INVALID_MEDIA_STATE", L"E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED",
                    L"E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA",
                    L"E_IMAPI_DF2DATA_MEDIA_NOT_BLANK", L"E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED",
                    L"E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED",
                    L"E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID"}},
      {0xC0AA0500, {L"E_IMAPI_DF2TAO_WRITE_IN_PROGRESS", L"E_IMAPI_DF2TAO_WRITE_NOT_IN_PROGRESS",
                    L"E_IMAPI_DF2TAO_MEDIA_IS_NOT_PREPARED", L"E_IMAPI_DF2TAO_MEDIA_IS_PREPARED",
                    L"E_IMAPI_DF2TAO_PROPERTY_FOR_BLANK_MEDIA_ONLY",
                    L"E_IMAPI_DF2TAO_TABLE_OF_CONTENTS_EMPTY_DISC", L"E_IMAPI_DF2TAO_MEDIA_IS_NOT_BLANK",
                    L"E_IMAPI_DF2TAO_MEDIA_IS_NOT_SUPPORTED", L"E_IMAPI_DF2TAO_TRACK_LIMIT_REACHED",
                    L"E_IMAPI_DF2TAO_NOT_ENOUGH_SPACE", L"E_IMAPI_DF2TAO_NO_RECORDER_SPECIFIED",
                    L"E_IMAPI_DF2TAO_INVALID_ISRC", L"E_IMAPI_DF2TAO_INVALID_MCN",
                    L"E_IMAPI_DF2TAO_STREAM_NOT_SUPPORTED", L"E_IMAPI_DF2TAO_RECORDER_NOT_SUPPORTED",
                    L"E_IMAPI_DF2TAO_CLIENT_NAME_IS_NOT_VALID"}},
      {0xC0AA0600, {L"E_IMAPI_DF2RAW_WRITE_IN_PROGRESS", L"E_IMAPI_DF2RAW_WRITE_NOT_IN_PROGRESS",
                    L"E_IMAPI_DF2RAW_MEDIA_IS_NOT_PREPARED", L"E_IMAPI_DF2RAW_MEDIA_IS_PREPARED",
                    L"E_IMAPI_DF2RAW_CLIENT_NAME_IS_NOT_VALID"}},
      {0xC0AA0606, {L"E_IMAPI_DF2RAW_MEDIA_IS_NOT_BLANK", L"E_IMAPI_DF2RAW_MEDIA_IS_NOT_SUPPORTED"}},
      {0xC0AA0609, {L"E_IMAPI_DF2RAW_NOT_ENOUGH_SPACE", L"E_IMAPI_DF2RAW_NO_RECORDER_SPECIFIED"}},
      {0xC0AA060D, {L"E_IMAPI_DF2RAW_STREAM_NOT_SUPPORTED",
                    L"E_IMAPI_DF2RAW_DATA_BLOCK_TYPE_NOT_SUPPORTED",
                    L"E_IMAPI_DF2RAW_STREAM_LEADIN_TOO_SHORT", L"E_IMAPI_DF2RAW_RECORDER_NOT_SUPPORTED"}},
      {0xC0AA0909, {L"E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED", L"E_IMAPI_ERASE_RECORDER_NOT_SUPPORTED",
                    L"E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID"}},
  };
  // Counts the names checked, so that a row dropped from the list by accident is noticed. A name
  // added to or taken from the ranges needs the total at the end changed with it.
  size_t rows = 0;
  for (const Range& range : ranges) {
    for (size_t i = 0; i < range.names.size(); ++i) {
      EXPECT_EQ(range.names[i], Name(range.first + static_cast<DWORD>(i)))
          << std::hex << range.first + i;
    }
    rows += range.names.size();
    // The first code past the range: three names from 0x00AA0004 put it at 0x00AA0007.
    EXPECT_EQ(L"Unknown error", Name(range.first + static_cast<DWORD>(range.names.size())))
        << std::hex << range.first + range.names.size();
    // S_OK has no code below it; 0 - 1 would wrap round to 0xFFFFFFFF, which the next test covers.
    if (range.first != 0) {
      EXPECT_EQ(L"Unknown error", Name(range.first - 1)) << std::hex << range.first - 1;
    }
  }
  EXPECT_EQ(81u, rows);
}

TEST(HResultNameTest, CodesOutsideTheTableAreUnknown) {
  // The first four are the holes inside the 0xC0AA06xx block. The last two are named codes with
  // the other severity bits: 0xC0AA0909 and 0x80AA0900 have names, 0x80AA0909 and 0xC0AA0900 do
  // not, so a lookup by the low bits alone would fail here.
  for (DWORD code : {0xC0AA0605u, 0xC0AA0608u, 0xC0AA060Bu, 0xC0AA060Cu, 0xC0AAB112u,
                     0x80004004u /* E_ABORT */, 0x00000001u /* S_FALSE */, 0xFFFFFFFFu,
                     0x80AA0909u, 0xC0AA0900u}) {
    EXPECT_EQ(L"Unknown error", Name(code)) << std::hex << code;
  }
}

// Hosts also meet the file layer's and the image builder's codes, which the
// log's table leaves unnamed.
TEST(HResultNameTest, HostsGetTheFurtherResultsToo) {
  struct Case {
    DWORD code;
    const wchar_t* name;  // null: unknown to hosts as well
  };
  // E_ABORT and 0xFFFFFFFF are unknown to the log's table in the test above but named here, so the
  // two lookups must stay apart. The null rows lie next to named codes: 0x80070071 is one above
  // the disk-full result 0x80070070.
  const Case cases[] = {
      {0xC0AA0202u, L"E_IMAPI_RECORDER_MEDIA_NO_MEDIA"},  // from the log's table
      {0x80004004u, L"E_ABORT"},
      {0x80070005u, L"E_ACCESSDENIED"},
      {0x80070070u, L"HRESULT_FROM_WIN32(ERROR_DISK_FULL)"},
      {0xC0AA0007u, L"E_IMAPI_BURN_VERIFICATION_FAILED"},
      {0xFFFFFF9Au, L"KIT_E_TARGET_WRITE"},
      {0xFFFFFFFFu, L"KIT_E_INTERNAL"},
      {0xFFFFFF38u, L"KIT_E_SYSTEM_ERROR"},
      {0xFFFFFF9Du, nullptr},
      {0x80070071u, nullptr},
  };
  for (const Case& c : cases) {
    const wchar_t* name = qvlib::FindResultNameForHosts(static_cast<HRESULT>(c.code));
    if (c.name == nullptr) {
      EXPECT_EQ(nullptr, name) << std::hex << c.code;
    } else {
      // Stops the test before a null pointer reaches the string comparison below.
      ASSERT_NE(nullptr, name) << std::hex << c.code;
      // One side has to be a std::wstring; two wchar_t pointers would be compared by address.
      EXPECT_EQ(std::wstring(c.name), name) << std::hex << c.code;
    }
  }
}

}  // namespace
