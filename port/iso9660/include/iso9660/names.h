// The name rules of both trees, on their own so that callers can show (and
// a verifier can find) the names an image will carry: one name at a time,
// and the unique names of a whole folder, which is what the layout records.
#ifndef ZARAZOD_PORT_ISO9660_NAMES_H_
#define ZARAZOD_PORT_ISO9660_NAMES_H_

#include <string>
#include <vector>

#include "iso9660/options.h"

namespace iso9660 {

// The ISO 9660 identifier for a source name (UTF-8), without version:
// upper-cased d-characters, cut to policy.max_length keeping the extension,
// a forced dot for files. Directory names carry no dot.
std::string IsoName(const std::string& source_name, bool is_directory,
                    const IsoNamePolicy& policy);

// The Joliet name (UTF-16) for a source name: characters Joliet cannot
// hold (controls, * / : ; ? \) and characters outside the Basic
// Multilingual Plane (readers drop whole folders over surrogate pairs)
// become '_', one each; a name still too long is cut to max_length units
// keeping a short extension.
std::u16string JolietName(const std::string& source_name, bool is_directory,
                          const JolietOptions& options);

struct FolderEntryName {
  std::string source;  // UTF-8
  bool is_directory = false;
};

// The recorded names of one folder's entries, in the order given: each
// mapped as above, then made unique with a decimal counter on the base
// name. A name the mapping leaves unchanged is never given to another
// entry; the rest are settled in the order of their source names, so a
// folder always gets the same names whatever order its entries come in.
std::vector<std::string> IsoFolderNames(const std::vector<FolderEntryName>& entries,
                                        const IsoNamePolicy& policy);
std::vector<std::u16string> JolietFolderNames(const std::vector<FolderEntryName>& entries,
                                              const JolietOptions& options);

// UTF-8 <-> UTF-16; invalid sequences and lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_NAMES_H_
