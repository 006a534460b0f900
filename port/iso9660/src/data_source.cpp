/*
 * Serves the bytes of a file on disk, opened on first use, or of a buffer in memory. A FileSource
 * carries the size it was made with and holds the file to it: on opening, when data ends early,
 * and again once the last byte has been read. The open handle is the state its methods share, kept
 * between reads until Release or the destructor closes it. A read fills the whole requested length
 * or fails.
 */
#include "iso9660/data_source.h"

#include <errno.h>
#include <string.h>

#include "native_file.h"

namespace iso9660 {
namespace {

// ENOTDIR counts as vanished too: it arises when a folder on the path has since become a file.
Status OpenFailure(const std::string& path, int err) {
  if (err == ENOENT || err == ENOTDIR) {
    return Status(StatusCode::kSourceMissing,
                  "source file vanished: " + path, err);
  }
  return Status(StatusCode::kIo,
                "cannot open source " + path + ": " + native::ErrorText(err), err);
}

}  // namespace

std::shared_ptr<FileSource> FileSource::Open(const std::string& path,
                                             Status* status) {
  native::Info st;
  // A path missing here is kNotFound; the same errno at a later open becomes kSourceMissing
  // through OpenFailure.
  if (const int err = native::Stat(path, true, &st)) {
    *status = Status(err == ENOENT || err == ENOTDIR ? StatusCode::kNotFound
                                                     : StatusCode::kIo,
                     "cannot stat " + path + ": " + native::ErrorText(err), err);
    return nullptr;
  }
  if (st.directory) {
    *status = Status(StatusCode::kIsADirectory, path + " is a directory",
                     EISDIR);
    return nullptr;
  }
  *status = Status();
  return WithSize(path, st.size);
}

// Takes the size on the caller's word and does not touch the disk, so a missing file or a
// different size shows only when EnsureOpen runs.
std::shared_ptr<FileSource> FileSource::WithSize(std::string path,
                                                 uint64_t size) {
  return std::shared_ptr<FileSource>(new FileSource(std::move(path), size));
}

FileSource::FileSource(std::string path, uint64_t size)
    : path_(std::move(path)), size_(size) {}

FileSource::~FileSource() { Release(); }

void FileSource::Release() {
  if (file_ != native::kNoHandle) {
    native::Close(file_);
    file_ = native::kNoHandle;
  }
}

Status FileSource::EnsureOpen() {
  if (file_ != native::kNoHandle) return Status();
  native::Handle file = native::kNoHandle;
  if (const int err = native::OpenForReading(path_, &file)) return OpenFailure(path_, err);
  native::Info st;
  if (const int err = native::StatOpen(file, &st)) {
    native::Close(file);
    return OpenFailure(path_, err);
  }
  // The size comes from the open handle, not the path, so the file checked is the one that will be
  // read. file_ is set only after this passes, which lets a later call try again after a failure.
  if (st.size != size_ || st.directory) {
    native::Close(file);
    return Status(StatusCode::kSourceChanged,
                  "source file changed size since it was added: " + path_ +
                      " (" + std::to_string(size_) + " bytes expected, " +
                      std::to_string(st.size) + " found)");
  }
  file_ = file;
  return Status();
}

Status FileSource::ReadAt(uint64_t offset, void* buffer, size_t length) {
  // Compared by subtraction because offset + length could wrap. With size_ 100 and offset 90, a
  // length of 10 passes and 11 fails.
  if (offset > size_ || length > size_ - offset) {
    return Status(StatusCode::kInvalidArgument,
                  "read beyond the end of " + path_);
  }
  Status status = EnsureOpen();
  if (!status.ok()) return status;
  auto* out = static_cast<char*>(buffer);
  while (length > 0) {
    size_t got = 0;
    if (const int err = native::ReadAt(file_, offset, out, length, &got)) {
      return Status(StatusCode::kIo,
                    "cannot read " + path_ + ": " + native::ErrorText(err), err);
    }
    // The range was checked against size_, so running out of data here means the file is now
    // shorter.
    if (got == 0) {
      return Status(StatusCode::kSourceChanged,
                    "source file shrank while being read: " + path_);
    }
    out += got;
    offset += got;
    length -= got;
  }
  // A file that grew since it was opened would lose its tail silently: the
  // last read of the file looks once more.
  if (offset == size_) return CheckSize();
  return Status();
}

Status FileSource::CheckSize() const {
  native::Info st;
  // Only a size that was obtained and differs fails the read; without a handle or a stat the bytes
  // already delivered stand.
  if (file_ == native::kNoHandle || native::StatOpen(file_, &st) != 0) return Status();
  if (st.size != size_) {
    return Status(StatusCode::kSourceChanged,
                  "source file changed size while being read: " + path_);
  }
  return Status();
}

int FileSource::NativeDescriptor(Status* status) {
  *status = EnsureOpen();
  return status->ok() ? native::CopyDescriptor(file_) : -1;
}

Status MemorySource::ReadAt(uint64_t offset, void* buffer, size_t length) {
  if (offset > bytes_.size() || length > bytes_.size() - offset) {
    return Status(StatusCode::kInvalidArgument, "read beyond a memory source");
  }
  memcpy(buffer, bytes_.data() + offset, length);
  return Status();
}

}  // namespace iso9660
