// Case folding for name lookups, as Windows matches names on CD media:
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals fold to
// their small letters. Internal.
#ifndef ZARAZOD_PORT_ISO9660_SRC_NAME_FOLD_H_
#define ZARAZOD_PORT_ISO9660_SRC_NAME_FOLD_H_

#include <string>

namespace iso9660 {

std::string FoldCase(const std::string& utf8);

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SRC_NAME_FOLD_H_
