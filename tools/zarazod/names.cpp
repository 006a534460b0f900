#include "names.h"

#include <cstdio>

#include <zarazod/qvwriterevent.h>

namespace zarazod {
namespace {

struct ResultRow {
  uint32_t code;
  const char* name;
};

// The results a burn can end with: COM's own, the Win32 codes the file
// layer and the drive checks give, and IMAPI2's.
constexpr ResultRow kResults[] = {
    {0x00000000, "S_OK"},
    {0x00000001, "S_FALSE"},
    {0x80004001, "E_NOTIMPL"},
    {0x80004002, "E_NOINTERFACE"},
    {0x80004003, "E_POINTER"},
    {0x80004004, "E_ABORT"},
    {0x80004005, "E_FAIL"},
    {0x8000FFFF, "E_UNEXPECTED"},
    {0x80070002, "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
    {0x80070003, "HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)"},
    {0x80070005, "E_ACCESSDENIED"},
    {0x80070006, "E_HANDLE"},
    {0x8007000E, "E_OUTOFMEMORY"},
    {0x80070015, "HRESULT_FROM_WIN32(ERROR_NOT_READY)"},
    {0x80070020, "HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)"},
    {0x80070057, "E_INVALIDARG"},
    {0x80070070, "HRESULT_FROM_WIN32(ERROR_DISK_FULL)"},
    {0xC0AA0002, "E_IMAPI_REQUEST_CANCELLED"},
    {0xC0AA0003, "E_IMAPI_RECORDER_REQUIRED"},
    {0xC0AA0007, "E_IMAPI_BURN_VERIFICATION_FAILED"},
    {0xC0AA0202, "E_IMAPI_RECORDER_MEDIA_NO_MEDIA"},
    {0xC0AA0203, "E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE"},
    {0xC0AA0204, "E_IMAPI_RECORDER_MEDIA_UPSIDE_DOWN"},
    {0xC0AA0205, "E_IMAPI_RECORDER_MEDIA_BECOMING_READY"},
    {0xC0AA0206, "E_IMAPI_RECORDER_MEDIA_FORMAT_IN_PROGRESS"},
    {0xC0AA0207, "E_IMAPI_RECORDER_MEDIA_BUSY"},
    {0xC0AA0209, "E_IMAPI_RECORDER_MEDIA_WRITE_PROTECTED"},
    {0xC0AA020D, "E_IMAPI_RECORDER_COMMAND_TIMEOUT"},
    {0xC0AA020F, "E_IMAPI_RECORDER_MEDIA_SPEED_MISMATCH"},
    {0xC0AA0210, "E_IMAPI_RECORDER_LOCKED"},
    {0xC0AA02FF, "E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE"},
    {0xC0AA0300, "E_IMAPI_LOSS_OF_STREAMING"},
    {0xC0AA0301, "E_IMAPI_UNEXPECTED_RESPONSE_FROM_DEVICE"},
    {0xC0AA0400, "E_IMAPI_DF2DATA_WRITE_IN_PROGRESS"},
    {0xC0AA0401, "E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS"},
    {0xC0AA0402, "E_IMAPI_DF2DATA_INVALID_MEDIA_STATE"},
    {0xC0AA0403, "E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED"},
    {0xC0AA0404, "E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA"},
    {0xC0AA0405, "E_IMAPI_DF2DATA_MEDIA_NOT_BLANK"},
    {0xC0AA0406, "E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED"},
    {0xC0AA0407, "E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED"},
    {0xC0AA0408, "E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID"},
};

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
};

}  // namespace

std::string ResultName(HRESULT hr) {
  for (const ResultRow& row : kResults) {
    if (row.code == static_cast<uint32_t>(hr)) return row.name;
  }
  return "unknown result";
}

std::string ResultHex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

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

std::string CapabilityNames(DWORD capabilities) {
  std::string out;
  for (const KindRow& row : kFlags) {
    if ((capabilities & row.flags) == 0) continue;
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
