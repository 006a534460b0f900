// The kit's tree as the image engine's tree (kit-internal).
#ifndef ZARAZOD_PORT_KIT_SRC_ENGINE_TREE_H_
#define ZARAZOD_PORT_KIT_SRC_ENGINE_TREE_H_

#include <windows.h>

#include <iso9660/timestamp.h>
#include <iso9660/tree.h>

#include "kit/directory_tree.h"

namespace kit {

iso9660::Timestamp ToTimestamp(const FILETIME& time);

// Copies names, times, hidden flags and sources of `tree` into `out`. The
// sources read through `tree`'s entries: `tree` must outlive `out` and any
// image made from it.
// Raises KIT_E_FILE_TOO_LARGE for a file of 4 GiB or more (before any
// source is opened) and KIT_E_SOURCE_READ when a source can no longer be
// opened.
void BuildEngineTree(const DirectoryTree& tree, iso9660::Tree* out);

}  // namespace kit

#endif  // ZARAZOD_PORT_KIT_SRC_ENGINE_TREE_H_
