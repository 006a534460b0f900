// A laid-out image: every sector assigned and the total size known. File
// data stays in its sources, and each directory's records are written only
// when its sectors are read (ImageStream, WriteImageFile): an image of many
// files would otherwise hold every record in memory while it is burned.
//
// Sector map, in order: system area (0-15, zeros), primary descriptor (16),
// El Torito boot record, Joliet supplementary descriptor, terminator; the
// L and M path tables of the primary tree, then of the Joliet tree; the
// boot catalog; the primary tree's directories, then Joliet's, each in
// path-table order; the boot image when it is not a file of the tree; file
// data in the primary tree's order. Both trees point at the same file data.
#ifndef ZARAZOD_PORT_ISO9660_IMAGE_H_
#define ZARAZOD_PORT_ISO9660_IMAGE_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "iso9660/data_source.h"
#include "iso9660/options.h"
#include "iso9660/sector_size.h"
#include "iso9660/status.h"
#include "iso9660/tree.h"
#include "iso9660/tree_view.h"

namespace iso9660 {

namespace plan {
struct Plan;
}

// The last directory a reader had written, so that reading a directory a
// block at a time writes its records once.
struct DirectoryScratch {
  uint64_t first_byte = 0;
  std::vector<uint8_t> bytes;
};

// One file's data in the image.
struct FileExtent {
  uint64_t first_byte = 0;  // offset in the image (its sector 0 at 0)
  uint64_t size = 0;        // bytes; the last sector is padded with zeros
  std::shared_ptr<DataSource> source;
};

// Immutable once created; safe to share between threads (each reading
// thread uses its own ImageStream).
class Image final {
 public:
  // The layout step. Fails with kTooLarge (a file of max_file_size or more,
  // or more than 65,535 directories), kNoSpace (max_sectors), or
  // kInvalidArgument (a boot image that is missing or not a file, a
  // gmt_offset_minutes out of range), or with the status a view's Child
  // gave. The tree is only read; the image keeps the sources it needs, not
  // the tree.
  static std::shared_ptr<const Image> Create(const TreeView& tree,
                                             const ImageOptions& options,
                                             Status* status);
  static std::shared_ptr<const Image> Create(const Tree& tree,
                                             const ImageOptions& options,
                                             Status* status);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  uint64_t size_bytes() const { return uint64_t{sector_count_} * kSectorSize; }
  uint32_t sector_count() const { return sector_count_; }
  // The metadata sectors (descriptors, path tables, catalog, directories)
  // are bytes [0, metadata_bytes()) of the image.
  uint64_t metadata_bytes() const;
  // Fills `out` with metadata bytes [offset, offset + length), which lie
  // below metadata_bytes(). `scratch` is the caller's own (one per thread).
  void ReadMetadata(uint64_t offset, uint8_t* out, size_t length,
                    DirectoryScratch* scratch) const;
  // File data extents, ascending, not overlapping, all after the metadata.
  const std::vector<FileExtent>& extents() const { return extents_; }

 private:
  friend class ImageBuilder;
  Image() = default;

  uint32_t sector_count_ = 0;
  std::string head_;  // the sectors before the first directory
  std::unique_ptr<const plan::Plan> plan_;
  std::vector<FileExtent> extents_;
};

// Reads any byte range of an image, in order or at random. File data is
// read from the sources only for the sectors asked for. Thread-compatible:
// one thread at a time per stream; open one stream per reader.
class ImageStream final {
 public:
  explicit ImageStream(std::shared_ptr<const Image> image);
  ~ImageStream();
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;

  uint64_t size() const { return image_->size_bytes(); }
  // Fills `buffer` with bytes [offset, offset + length) of the image.
  // A range reaching past the end fails with kInvalidArgument; a source
  // that vanished or changed size fails with its status (no byte of the
  // buffer may then be trusted).
  Status Read(uint64_t offset, void* buffer, size_t length);

  // Where bytes from `offset` lie when they are one file's data with a
  // POSIX descriptor (DataSource::NativeDescriptor): the descriptor, with
  // the file's offset in *source_offset and *length cut down to the bytes
  // of that file from there. -1 (nothing changed) for metadata, padding, a
  // source without a descriptor, or one that failed (read it with Read to
  // learn why). The descriptor is valid until the next call on the stream.
  int NativeExtent(uint64_t offset, uint64_t* length, uint64_t* source_offset);

 private:
  std::shared_ptr<const Image> image_;
  DataSource* open_source_ = nullptr;  // released when the reads move on
  DirectoryScratch scratch_;
};

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_IMAGE_H_
