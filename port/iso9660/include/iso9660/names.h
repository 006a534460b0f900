// The name rules of both trees, on their own so that callers can show the
// names an image will carry. Each function handles one name; uniqueness
// within a directory is the layout's work (see IsoNamePolicy).
#ifndef ZARAZOD_PORT_ISO9660_NAMES_H_
#define ZARAZOD_PORT_ISO9660_NAMES_H_

#include <string>

#include "iso9660/options.h"

namespace iso9660 {

// The ISO 9660 identifier for a source name (UTF-8), without version:
// upper-cased d-characters, cut to policy.max_length keeping the extension,
// a forced dot for files. Directory names carry no dot.
std::string IsoName(const std::string& source_name, bool is_directory,
                    const IsoNamePolicy& policy);

// The Joliet name (UTF-16) for a source name: forbidden characters
// (controls, * / : ; ? \) become '_', cut to max_length units keeping the
// extension and never splitting a surrogate pair.
std::u16string JolietName(const std::string& source_name, bool is_directory,
                          const JolietOptions& options);

// UTF-8 <-> UTF-16; invalid sequences and lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_NAMES_H_
