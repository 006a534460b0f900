/*
 * Turns a planned tree into an image whose bytes are produced on demand. Building runs the layout
 * once, keeps the descriptors and path tables ready in memory, and lists file data as extents
 * sorted by position. Directories are rendered only when a read reaches them, into scratch space
 * that the caller keeps between reads. The stream serves metadata first, then zeros and file data,
 * and remembers the one data source it last used so that it can release it before turning to
 * another.
 */
#include "iso9660/image.h"

#include <string.h>

#include <algorithm>

#include "layout_plan.h"
#include "node_view.h"

namespace iso9660 {

class ImageBuilder {
 public:
  static std::shared_ptr<const Image> Build(const TreeView& tree,
                                            const ImageOptions& options,
                                            Status* status) {
    auto plan = std::make_unique<plan::Plan>();
    *status = plan::MakePlan(tree, options, plan.get());
    if (!status->ok()) return nullptr;
    std::shared_ptr<Image> image(new Image());
    image->sector_count_ = plan->total_sectors;
    // The path-table writer addresses this buffer by plan sector and leaves pad bytes alone, so it
    // has to start at sector 0 and be zeroed.
    image->head_.assign(size_t{plan::HeadSectors(*plan)} * kSectorSize, '\0');
    auto* out = reinterpret_cast<uint8_t*>(&image->head_[0]);
    plan::WriteDescriptors(*plan, options, out);
    plan::WritePathTables(*plan, out);
    if (plan->standalone_boot) {
      image->extents_.push_back(FileExtent{uint64_t{plan->boot_sector} * kSectorSize,
                                           plan->boot_size, plan->standalone_boot});
      plan->standalone_boot.reset();
    }
    // Empty files have no extent: a tree of many of them would otherwise
    // reserve 32 bytes a file for nothing. Sources are made only now, and
    // only for files with data, in the order the layout met them.
    image->extents_.reserve(image->extents_.size() + plan->source_handles.size());
    // Handles were gathered for non-empty files only, directory by directory in item order. This
    // walk must skip exactly the same entries, or every later file would get another file's
    // source.
    auto handle = plan->source_handles.begin();
    for (const plan::Dir& dir : plan->dirs) {
      for (const plan::Item& item : dir.items) {
        if (item.is_directory() || item.size() == 0) continue;
        image->extents_.push_back(FileExtent{uint64_t{item.sector} * kSectorSize, item.size(),
                                             tree.MakeSource(*handle++, item.size())});
      }
    }
    // The image outlives the tree: no handle into it may stay.
    std::vector<TreeView::Handle>().swap(plan->source_handles);
    // Extents were added in gathering order, while sectors were given out by path-table order and
    // sorted name. The binary searches in ImageStream and the forward walk in WriteImageFile need
    // ascending positions.
    std::sort(image->extents_.begin(), image->extents_.end(),
              [](const FileExtent& a, const FileExtent& b) {
                return a.first_byte < b.first_byte;
              });
    image->plan_ = std::move(plan);
    return image;
  }
};

std::shared_ptr<const Image> Image::Create(const TreeView& tree,
                                           const ImageOptions& options,
                                           Status* status) {
  return ImageBuilder::Build(tree, options, status);
}

std::shared_ptr<const Image> Image::Create(const Tree& tree,
                                           const ImageOptions& options,
                                           Status* status) {
  return ImageBuilder::Build(NodeView(tree), options, status);
}

Image::~Image() = default;

uint64_t Image::metadata_bytes() const {
  return uint64_t{plan_->metadata_sectors} * kSectorSize;
}

// The caller keeps the range within metadata_bytes(). Consecutive reads with the same scratch
// render a directory once, however small the pieces are.
void Image::ReadMetadata(uint64_t offset, uint8_t* out, size_t length,
                         DirectoryScratch* scratch) const {
  if (offset < head_.size()) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, head_.size() - offset));
    memcpy(out, head_.data() + offset, n);
    out += n;
    offset += n;
    length -= n;
  }
  auto holds = [scratch](uint64_t at) {
    return at >= scratch->first_byte && at < scratch->first_byte + scratch->bytes.size();
  };
  while (length > 0) {
    if (!holds(offset)) {
      const plan::DirectoryExtent extent =
          plan::DirectoryAt(*plan_, static_cast<uint32_t>(offset / kSectorSize));
      scratch->first_byte = uint64_t{extent.sector} * kSectorSize;
      scratch->bytes.assign(extent.bytes, 0);
      plan::WriteDirectory(*plan_, extent, scratch->bytes.data());
      // The directories follow one another without a gap; were that ever
      // broken, zeros beat a read that never ends.
      if (!holds(offset)) {
        memset(out, 0, length);
        return;
      }
    }
    const uint64_t have_end = scratch->first_byte + scratch->bytes.size();
    // A 2,048-byte directory at byte 40,960 gives a 3,000-byte read at 41,960 its last 1,048
    // bytes; the next round renders the following directory for the other 1,952.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, have_end - offset));
    memcpy(out, scratch->bytes.data() + (offset - scratch->first_byte), n);
    out += n;
    offset += n;
    length -= n;
  }
}

ImageStream::ImageStream(std::shared_ptr<const Image> image)
    : image_(std::move(image)) {}

ImageStream::~ImageStream() {
  // open_source_ is a plain pointer into an extent; image_ still keeps that source alive while
  // this body runs.
  if (open_source_) open_source_->Release();
}

Status ImageStream::Read(uint64_t offset, void* buffer, size_t length) {
  const uint64_t total = image_->size_bytes();
  // Subtracting after the first test keeps offset + length from wrapping around. A zero-length
  // read exactly at the end is allowed.
  if (offset > total || length > total - offset) {
    return Status(StatusCode::kInvalidArgument,
                  "read beyond the end of the image");
  }
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t meta = image_->metadata_bytes();
  if (offset < meta) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, meta - offset));
    image_->ReadMetadata(offset, out, n, &scratch_);
    out += n;
    offset += n;
    length -= n;
  }
  const std::vector<FileExtent>& extents = image_->extents();
  // The first extent that ends after `offset`; reads then walk forward.
  auto it = std::upper_bound(
      extents.begin(), extents.end(), offset,
      [](uint64_t value, const FileExtent& e) { return value < e.first_byte; });
  // Take extents at 40,960 (3,000 bytes) and 45,056. Offset 43,000 still lies in the first, which
  // ends at 43,960, so step back. Offset 44,000 lies in the padding, so stay and emit 1,056 zeros
  // first.
  if (it != extents.begin() && offset < std::prev(it)->first_byte + std::prev(it)->size) {
    --it;
  }
  while (length > 0) {
    // Zeros up to the next extent (sector padding and gaps).
    const uint64_t zero_end = it == extents.end()
                                  ? offset + length
                                  : std::max(offset, it->first_byte);
    if (zero_end > offset) {
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(length, zero_end - offset));
      memset(out, 0, n);
      out += n;
      offset += n;
      length -= n;
      continue;
    }
    DataSource* source = it->source.get();
    if (open_source_ != source) {
      if (open_source_) open_source_->Release();
      open_source_ = source;
    }
    const uint64_t in_file = offset - it->first_byte;
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(length, it->size - in_file));
    Status status = source->ReadAt(in_file, out, n);
    // Bytes copied before the failure remain in the caller's buffer.
    if (!status.ok()) return status;
    out += n;
    offset += n;
    length -= n;
    // Extents are never empty, so each round makes progress and a finished one is left at once.
    if (in_file + n == it->size) ++it;
  }
  return Status();
}

// Offers a descriptor for direct copying, or -1 when `offset` falls in metadata or padding or the
// source has none to give. `length` goes in as the wish and comes out cut to the file's rest:
// 1,000 bytes into a 3,000-byte file, 8,192 becomes 2,000. The outputs are set only on success.
int ImageStream::NativeExtent(uint64_t offset, uint64_t* length,
                              uint64_t* source_offset) {
  const std::vector<FileExtent>& extents = image_->extents();
  auto it = std::upper_bound(
      extents.begin(), extents.end(), offset,
      [](uint64_t value, const FileExtent& e) { return value < e.first_byte; });
  if (it == extents.begin()) return -1;
  --it;
  if (offset >= it->first_byte + it->size) return -1;
  DataSource* source = it->source.get();
  if (open_source_ != source) {
    if (open_source_) open_source_->Release();
    open_source_ = source;
  }
  Status status;
  const int fd = source->NativeDescriptor(&status);
  if (fd < 0 || !status.ok()) return -1;
  *source_offset = offset - it->first_byte;
  *length = std::min(*length, it->size - *source_offset);
  return fd;
}

}  // namespace iso9660
