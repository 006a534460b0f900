// The hive file's text: the format of registry export files.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor]
//   @="default value"
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,03
//   "Path"=hex(2):25,00,54,00,00,00
//
// Reading accepts UTF-8 (with or without a byte-order mark) and UTF-16LE
// after FF FE, as Windows writes export files; CR LF or LF line ends;
// comment lines starting with ";"; hex lists continued over lines ending in
// "\"; "[-Key]" and "name"=- lines, which remove a key or value as they do
// on import. Writing produces UTF-8 with LF line ends: every key as a
// section (so keys without values survive), the default value first.
#ifndef ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_TEXT_H_
#define ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_TEXT_H_

#include <string>

#include "hive.h"

namespace winapi {
namespace registry {

struct ParseError {
  int line = 0;  // 1-based
  std::string what;
};

// Fills `hive` (which starts empty) from the file's bytes. An empty file,
// or one of blank lines only, is an empty hive; anything else must start
// with the version line. False with *error set for the first line that is
// not understood.
bool ParseHiveText(const std::string& bytes, Hive* hive, ParseError* error);

std::string FormatHiveText(const Hive& hive);

// Whether a key or value name can be written to the file and read back:
// no line breaks or other control characters, and nothing UTF-8 cannot
// carry (lone surrogates, values beyond U+10FFFF). The reader refuses a
// file whose names UTF-8 cannot carry, so that no save renames them.
bool IsStorableName(std::wstring_view name);

}  // namespace registry
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_TEXT_H_
