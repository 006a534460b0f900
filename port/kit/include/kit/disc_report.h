// What a tree will look like on the disc, before any image is made: the
// entries whose names the disc cannot hold and the names they get, and the
// size of the files. The names are the image's own (the same mapping lays
// the image out), so the report never promises a name the disc lacks.
#ifndef ZARAZOD_PORT_KIT_DISC_REPORT_H_
#define ZARAZOD_PORT_KIT_DISC_REPORT_H_

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "kit/directory_tree.h"

struct DiscRename {
  std::wstring source;     // Windows path of the source
  std::wstring disc_path;  // "\Backup\x_11"
};

struct DiscReport {
  std::vector<DiscRename> renamed;  // depth first, in the tree's order
  uint64_t file_bytes = 0;          // all files together
  uint64_t file_sectors = 0;        // each file from a sector of its own
  uint64_t largest_file = 0;
  std::wstring largest_source;      // Windows path
  uint64_t files = 0;
  uint64_t folders = 0;
};

void ReportDiscTree(const DirectoryTree& tree, DiscReport* report);

#endif  // ZARAZOD_PORT_KIT_DISC_REPORT_H_
