// Writes a laid-out image to a file, block by block, with the caller's
// progress callback between blocks.
#ifndef ZARAZOD_PORT_ISO9660_IMAGE_FILE_WRITER_H_
#define ZARAZOD_PORT_ISO9660_IMAGE_FILE_WRITER_H_

#include <stdint.h>

#include <functional>
#include <string>

#include "iso9660/image.h"
#include "iso9660/status.h"

namespace iso9660 {

// Called after every block written: the sectors of that block, the sectors
// written so far, and the image's total. Returning false stops the write
// with kAborted (the partial file stays).
using WriteProgress =
    std::function<bool(uint32_t block_sectors, uint64_t sectors_done,
                       uint64_t sectors_total)>;

struct WriteFileOptions {
  // Replace an existing target; otherwise an existing one fails with
  // kExists and is not touched.
  bool overwrite = true;
  // Sectors per block (the progress and stop granularity); 512 = 1 MiB.
  uint32_t block_sectors = 512;
};

// Writes every sector of `image` to `path`, in order. File data moves by
// copy_file_range where the file systems allow it, else by large reads and
// writes; zero sectors become holes in a regular file. Every sector is
// reported exactly once, so the callback's sectors_done reaches
// sector_count() on success. Fails with the source's status when one
// vanished or changed, kIo/kNoSpace when the target cannot take the data.
Status WriteImageFile(const Image& image, const std::string& path,
                      const WriteFileOptions& options,
                      const WriteProgress& progress = nullptr);

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_IMAGE_FILE_WRITER_H_
