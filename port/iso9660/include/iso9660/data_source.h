// Where a file's bytes come from. The layout records a source's size once;
// the bytes are read only when the image's sectors of that file are asked
// for, so a source that shrank, grew or vanished meanwhile must fail its
// reads rather than hand out bytes that no longer match the directory.
#ifndef ZARAZOD_PORT_ISO9660_DATA_SOURCE_H_
#define ZARAZOD_PORT_ISO9660_DATA_SOURCE_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "iso9660/status.h"

namespace iso9660 {

// Thread-compatible: one thread at a time per object.
class DataSource {
 public:
  virtual ~DataSource() = default;

  // The size the image is laid out with. Constant for the object's life.
  virtual uint64_t size() const = 0;

  // Reads exactly `length` bytes at `offset`; offset + length <= size().
  // Fails with kSourceMissing when the data vanished, kSourceChanged when it
  // no longer has size() bytes, kIo for other read failures. Never returns
  // fewer bytes with success.
  virtual Status ReadAt(uint64_t offset, void* buffer, size_t length) = 0;

  // Optional fast path for image-file writing: a readable descriptor for a
  // kernel copy (none on systems without one)
  // holding exactly size() bytes at offsets 0..size(), owned by the source
  // and valid until Release(). Returns -1 (with *status ok) when the source
  // has none; a failure (missing, changed) is reported in *status.
  virtual int NativeDescriptor(Status* status) {
    *status = Status();
    return -1;
  }

  // Gives back descriptors or buffers held for reading; the next read opens
  // them again. Lets a 20,000-file image keep one file open at a time.
  virtual void Release() {}
};

// A file on disk, by POSIX path. Open() takes its size now; the file is
// opened again (and its size checked) when its bytes are first read, and
// its size is checked once more by the read that reaches its end.
class FileSource final : public DataSource {
 public:
  // Fails with kNotFound, kIsADirectory or kIo when `path` cannot serve.
  static std::shared_ptr<FileSource> Open(const std::string& path,
                                          Status* status);
  // A source for `path` taken to hold `size` bytes, as a caller that has
  // just listed the file knows (saves a second stat per file).
  static std::shared_ptr<FileSource> WithSize(std::string path,
                                              uint64_t size);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  const std::string& path() const { return path_; }
  uint64_t size() const override { return size_; }
  Status ReadAt(uint64_t offset, void* buffer, size_t length) override;
  int NativeDescriptor(Status* status) override;
  void Release() override;

 private:
  FileSource(std::string path, uint64_t size);
  Status EnsureOpen();
  Status CheckSize() const;

  const std::string path_;
  const uint64_t size_;
  intptr_t file_ = -1;  // the system's handle, once opened
};

// Bytes held by the object (tests, small generated files, streams copied
// in by a caller).
class MemorySource final : public DataSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  Status ReadAt(uint64_t offset, void* buffer, size_t length) override;

 private:
  const std::string bytes_;
};

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_DATA_SOURCE_H_
