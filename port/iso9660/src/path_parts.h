// Splitting the paths that tree and image lookups take. Internal.
#ifndef ZARAZOD_PORT_ISO9660_SRC_PATH_PARTS_H_
#define ZARAZOD_PORT_ISO9660_SRC_PATH_PARTS_H_

#include <string>
#include <vector>

namespace iso9660 {

// The components of `path`: both '/' and '\' separate them, and empty
// components (doubled, leading or trailing separators) are dropped.
std::vector<std::string> SplitPath(const std::string& path);

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SRC_PATH_PARTS_H_
