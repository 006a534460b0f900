/*
 * Turns the library's numbers into words by searching constant tables, or by a switch where the
 * values are few. Results, media kinds and events must match a row exactly, while capability words
 * are taken apart bit by bit. ResultWords joins what ResultName, ResultHex and ResultReason give
 * into one text. Numbers without a row get a fallback, which is the number itself, a word such as
 * "unknown" or, for a reason, an empty string. Nothing here changes after start, so calls may come
 * in any order.
 */
#include "names.h"

#include <cstdio>

#include <zarazod/qvposixpath.h>
#include <zarazod/qvresultname.h>
#include <zarazod/qvwriterevent.h>

namespace zarazod {
namespace {

// `code` is unsigned because codes such as 0x80004004 do not fit a signed 32-bit number, and the
// braces of the table would refuse the narrowing.
struct ResultRow {
  uint32_t code;
  const char* reason;
};

// What each result the tool can meet means to the person at the terminal.
// The names come from the library; a code missing here still gets its name.
constexpr ResultRow kReasons[] = {
    {0x80004001, "the drive cannot do that"},
    {0x80004003, "a required value was missing"},
    {0x80004004, "stopped"},
    {0x80004005, "the operation failed"},
    {0x8000FFFF, "the library met a state it did not expect"},
    {0x80070002, "a file was not found"},
    {0x80070003, "a folder was not found"},
    // One code for both: a file the user may not read, and a call the
    // writer refuses in its current state.
    {0x80070005,
     "access is denied (a file that cannot be read, or a call the writer refuses in its "
     "current state)"},
    {0x8007000E, "out of memory"},
    {0x80070015, "the drive is not ready"},
    {0x80070017, "the data read back does not match (CRC error)"},
    {0x80070020, "a file is in use by another program"},
    {0x80070057, "an argument is not valid"},
    {0x80070070, "not enough space on the disk"},
    {0xC0AA0002, "the request was cancelled"},
    {0xC0AA0003, "no writer was chosen"},
    {0xC0AA0007, "the disc does not read back as written"},
    {0xC0AA0202, "there is no medium in the drive"},
    {0xC0AA0203, "the medium cannot be written by this drive"},
    {0xC0AA0204, "the medium is upside down"},
    {0xC0AA0205, "the medium is still spinning up"},
    {0xC0AA0206, "the medium is being formatted"},
    {0xC0AA0207, "the drive is busy"},
    {0xC0AA0209, "the medium is write-protected"},
    {0xC0AA020D, "the drive did not answer in time"},
    {0xC0AA020F, "the medium cannot be written at this speed"},
    {0xC0AA0210, "another program holds the drive"},
    {0xC0AA0300, "the data did not arrive fast enough (buffer underrun)"},
    {0xC0AA0301, "the drive answered unexpectedly"},
    {0xC0AA0400, "a write is already running"},
    {0xC0AA0402, "the medium is in a state that cannot be written"},
    {0xC0AA0404, "the data does not fit on the medium"},
    {0xC0AA0405, "the medium is not blank"},
    {0xC0AA0406, "the medium is not supported"},
    {0xC0AA0407, "the drive cannot write this"},
    {0x80AA0900, "another erase or write holds the drive"},
    {0x80AA0904, "the disc cannot be erased: it is not rewritable"},
    {0x80AA0905, "the drive failed to erase the disc"},
    {0x80AA0906, "the erase did not end within an hour"},
    {0xC0AA0909, "the drive cannot erase this kind of disc"},
    {0xC0AA090A, "this drive cannot erase discs"},
    {0xFFFFFF9A, "the image could not be written"},
    {0xFFFFFF9B, "the image file could not be opened"},
    {0xFFFFFF99, "a source file could not be read"},
    {0xFFFFFF98, "a source file changed while it was read"},
    {0xFFFFFF97, "a file is too large for the disc format"},
    {0xFFFFFF96, "too many sectors or folders for one image"},
    {0xFFFFFF95, "the boot image could not be read"},
    {0xFFFFFF9C, "stopped"},
    {0xFFFFFFFE, "out of memory"},
};

// Serves two tables that read `flags` differently: in kKinds it is a whole word to compare, in
// kFlags a single bit to test.
struct KindRow {
  DWORD flags;
  const char* name;
};

// One row per profile the library knows, by the flag word it gives it.
constexpr KindRow kKinds[] = {
    {0x2, "CD-ROM"},       {0x6, "CD-R"},          {0x3, "CD-RW"},
    {0x10, "DVD-ROM"},     {0x30, "DVD-R"},        {0x31, "DVD-RW"},
    {0x50, "DVD+R"},       {0x51, "DVD+RW"},       {0x300, "DVD-R DL"},
    {0x500, "DVD+R DL"},   {0x1000, "DVD-RAM"},    {0x2000000, "BD-ROM"},
    {0x6000000, "BD-R"},   {0x6000001, "BD-RE"},
};

// One bit to a row. The order of the rows is the order of the words in the output, which is why
// "rewritable" stands last although its bit is the lowest.
constexpr KindRow kFlags[] = {
    {0x2, "CD"},           {0x4, "CD write-once"},  {0x10, "DVD"},
    {0x20, "DVD-R family"}, {0x40, "DVD+R family"}, {0x100, "dual layer"},
    {0x200, "DVD-R DL"},   {0x400, "DVD+R DL"},     {0x1000, "DVD-RAM"},
    {0x2000000, "BD"},     {0x4000000, "BD recordable"}, {0x1, "rewritable"},
};

struct EventRow {
  int code;
  const char* name;
};

// Each name is the constant's own without WRITER_EVENT_. An event added to the library but not
// here still prints, as EVENT_ and its number.
constexpr EventRow kEvents[] = {
    {qvlib::WRITER_EVENT_WAIT_MEDIA, "WAIT_MEDIA"},
    {qvlib::WRITER_EVENT_TRAY_OPENED, "TRAY_OPENED"},
    {qvlib::WRITER_EVENT_IS_MEDIA_IN, "IS_MEDIA_IN"},
    {qvlib::WRITER_EVENT_NO_MEDIA, "NO_MEDIA"},
    {qvlib::WRITER_EVENT_MEDIA_PRESENT, "MEDIA_PRESENT"},
    {qvlib::WRITER_EVENT_NAME, "NAME"},
    {qvlib::WRITER_EVENT_CAPABILITIES, "CAPABILITIES"},
    {qvlib::WRITER_EVENT_DRIVE_LETTER, "DRIVE_LETTER"},
    {qvlib::WRITER_EVENT_VERIFY_WAIT_DRIVE, "VERIFY_WAIT_DRIVE"},
    {qvlib::WRITER_EVENT_BUILD_ISO, "BUILD_ISO"},
    {qvlib::WRITER_EVENT_WRITE_PROGRESS, "WRITE_PROGRESS"},
    {qvlib::WRITER_EVENT_BURN_ISO, "BURN_ISO"},
    {qvlib::WRITER_EVENT_BURN_ON_THE_FLY, "BURN_ON_THE_FLY"},
    {qvlib::WRITER_EVENT_VERIFY, "VERIFY"},
    {qvlib::WRITER_EVENT_MEDIA_INFO, "MEDIA_INFO"},
    {qvlib::WRITER_EVENT_GET_CALLBACK, "GET_CALLBACK"},
    {qvlib::WRITER_EVENT_INSERT_MEDIA, "INSERT_MEDIA"},
    {qvlib::WRITER_EVENT_NAME_CHANGED, "NAME_CHANGED"},
    {qvlib::WRITER_EVENT_LEFT_OUT, "LEFT_OUT"},
    {qvlib::WRITER_EVENT_SOURCE_UNREADABLE, "SOURCE_UNREADABLE"},
    {qvlib::WRITER_EVENT_SOURCES_TOO_LARGE, "SOURCES_TOO_LARGE"},
    {qvlib::WRITER_EVENT_VERIFY_FILE, "VERIFY_FILE"},
    {qvlib::WRITER_EVENT_ERASE, "ERASE"},
};

}  // namespace

// The library's name is a wide string; the tool's texts are UTF-8.
std::string ResultName(HRESULT hr) {
  return qvlib::posixpath::Utf8FromWide(QVGetResultName(hr));
}

// HRESULT is signed, so it is cast before the comparison: a result of -100 becomes 0xFFFFFF9C and
// finds "stopped". Without the cast the match would hang on implicit conversion between signed and
// unsigned.
std::string ResultReason(HRESULT hr) {
  for (const ResultRow& row : kReasons) {
    if (row.code == static_cast<uint32_t>(hr)) return row.reason;
  }
  return std::string();
}

// Depends on the library's exact text "Unknown error"; if that wording changed, such codes would
// print it as though it were a name. The reason is looked up separately, so a code without a name
// can still read "result 0x...: " and its reason.
std::string ResultWords(HRESULT hr) {
  std::string name = ResultName(hr);
  std::string reason = ResultReason(hr);
  std::string text = name == "Unknown error" ? "result " + ResultHex(hr)
                                             : name + " (" + ResultHex(hr) + ")";
  return reason.empty() ? text : text + ": " + reason;
}

// Always eight digits, padded with zeros: 5 gives "0x00000005". With the NUL that takes 11 of the
// 16 bytes.
std::string ResultHex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// Compares the whole word because kinds share bits: DVD-ROM is 0x10, DVD-R 0x30 and DVD-RW 0x31,
// so a bit test would stop at the first of them. A word with one bit more than a row, such as
// 0x33, is "unknown".
std::string MediaKindName(DWORD media_type) {
  for (const KindRow& row : kKinds) {
    if (row.flags == media_type) return row.name;
  }
  return "unknown";
}

std::string MediaStatusName(LONG status) {
  switch (status) {
    case 1: return "blank";
    case 2: return "written, rewritable";
    case 3: return "written";
    default: return "unknown";
  }
}

// Adds a word for each known bit that is set: 0x31 gives "DVD, DVD-R family, rewritable", and
// 0x300 gives "dual layer, DVD-R DL". Bits without a row are passed over in silence, so a word
// made only of those reads "none", just as 0 does.
std::string CapabilityNames(DWORD capabilities) {
  std::string out;
  for (const KindRow& row : kFlags) {
    if ((capabilities & row.flags) == 0) continue;
    // The separator goes in front of every word but the first, so none is left at the end.
    if (!out.empty()) out += ", ";
    out += row.name;
  }
  return out.empty() ? "none" : out;
}

std::string EventName(int event) {
  for (const EventRow& row : kEvents) {
    if (row.code == event) return row.name;
  }
  return "EVENT_" + std::to_string(event);
}

// 0 stands for no phase and reads "none"; a value that is neither 0 nor one of the named phases
// comes back as its decimal number, so it still shows in the output.
std::string PhaseName(LONG status) {
  switch (status) {
    case qvlib::WRITER_PHASE_BEGIN: return "begin";
    case qvlib::WRITER_PHASE_RUNNING: return "running";
    case qvlib::WRITER_PHASE_FINALIZING: return "finalizing";
    case qvlib::WRITER_PHASE_DONE: return "done";
    case qvlib::WRITER_PHASE_ABORTED: return "aborted";
    case qvlib::WRITER_PHASE_FAILED: return "failed";
    case 0: return "none";
    default: return std::to_string(status);
  }
}

}  // namespace zarazod
