// The drives file: the INI text that describes a machine's emulated drives,
// named by the environment variable ZARAZOD_DRIVES.
//
//   ; comments start with ';' or '#'
//   [E]
//   vendor = ACME
//   product = " Writer 9000"     ; quotes keep blanks and ';'s
//   revision = 1.0
//   profiles = 0x09 0x0A, 0x11   ; hex or decimal, blanks or commas
//   can_load = 1
//   tray = closed                ; or open
//   medium = 0x11                ; a profile, or none
//   state = blank                ; or appendable, closed
//   capacity = 2295104           ; sectors of 2048 bytes
//   image = E.iso                ; relative to this file's folder
//   speed = 0                    ; sectors per second, 0 unthrottled
//   busy = 2
//   fail_at = 1000
//   insert_after = 3             ; seconds, fractions allowed
//   init_fails = 0
//   unreadable = 16-20, 100      ; sectors and ranges
//
//   [F]
//   device = /dev/sr0            ; a real drive, through libburn
//   [G]
//   device = stdio:G.iso         ; a libburn pseudo-drive on a file
//
// A section with `device` binds its letter to that libburn address and
// takes no other key; the address is a /dev/ node, or "stdio:" and a file
// path (relative to this file's folder, like images).
//
// One key per line; a ';' after a blank ends the value and starts a
// comment. Section names are drive letters (either case); keys
// are matched without regard to case. Flags take 0/1, true/false, yes/no;
// fail_at, insert_after and unreadable also take "none". Anything else is
// an error: an unknown key or section, a malformed value, an unknown
// profile, a key repeated or outside a section, a letter given twice.
//
// The medium's data is its image file. A missing or empty image is a new
// blank disc, whatever `state` says; a disc written by an earlier process
// keeps the state saved beside its image ("<image>.state") as long as the
// section names the same kind of medium; an image with no saved state is
// taken as a disc in `state` holding the image's sectors. To start again
// with a blank disc, delete or empty the image.
//
// The file may be UTF-8 (with or without a byte-order mark) or
// UTF-16LE with FF FE.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_DRIVES_FILE_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_DRIVES_FILE_H_

#include <windows.h>

#include <string>
#include <vector>

#include <winapi/optical/drive_description.h>

namespace winapi {
namespace optical {

constexpr const char* kDrivesEnvironmentVariable = "ZARAZOD_DRIVES";

// Why a drives file was refused.
struct DrivesFileError {
  // ERROR_FILE_NOT_FOUND (or another open error) when the file cannot be
  // read, ERROR_INVALID_DATA for its content.
  DWORD code = ERROR_SUCCESS;
  // "<file>:<line>: <key>: <what is wrong>" ("<file>: <what>" when no line
  // is to blame).
  std::wstring message;
};

// Parses the text of a drives file read from `file_path` (which names it in
// messages and anchors relative image paths). On success fills
// `descriptions` in letter order and returns true; on the first error
// returns false, fills `error` and leaves `descriptions` empty.
bool ParseDrivesText(const std::string& text, const std::string& file_path,
                     std::vector<DriveDescription>* descriptions,
                     DrivesFileError* error);

// Reads and parses the file at `file_path` (POSIX path).
bool LoadDrivesFile(const std::string& file_path,
                    std::vector<DriveDescription>* descriptions,
                    DrivesFileError* error);

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_DRIVES_FILE_H_
