// A file's bytes taken from a caller's stream (AddFile, the boot image):
// the stream is kept and read only when the image's sectors of the file
// are asked for. Private to imapi2fs/.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_STREAM_SOURCE_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_STREAM_SOURCE_H_

#include <objbase.h>

#include <memory>
#include <mutex>

#include <iso9660/data_source.h>
#include <winapi/native_file.h>
#include <winapi/com_ptr.h>

namespace winapi {
namespace imapi2fs {

class StreamSource final : public iso9660::DataSource {
 public:
  // The stream's size now (Stat), which the image is laid out with; null
  // with the failure in *hr when Stat fails.
  static std::shared_ptr<StreamSource> Create(IStream* stream, HRESULT* hr);

  uint64_t size() const override { return size_; }
  // The stream is asked for its size again when its reading begins (at
  // offset 0, or the first read at all) and by the read that reaches its
  // end: one that grew or shrank since it was added fails with
  // kSourceChanged (a disc whose directory no longer matches its data
  // would be silently wrong), as does one that ends early; one that fails
  // to read gives kIo. Asking at every read would cost a stat and an
  // attribute read per piece of a large file.
  iso9660::Status ReadAt(uint64_t offset, void* buffer, size_t length) override;
  // The descriptor of a stream of ours over a POSIX file that still holds
  // size() bytes (checked as a read's beginning is), else -1.
  int NativeDescriptor(iso9660::Status* status) override;

  IStream* stream() const { return stream_.Get(); }

  StreamSource(IStream* stream, uint64_t size) : stream_(stream), size_(size) {}

 private:
  // Two image streams of one result may read the same source.
  std::mutex mutex_;
  // Stat against size_; sets checked_ when it could ask.
  iso9660::Status CheckSize(HRESULT* hr);

  const ComPtr<IStream> stream_;
  const uint64_t size_;
  bool checked_ = false;  // the size was asked for and matched
  ComPtr<INativeFileStream> native_;
};

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_STREAM_SOURCE_H_
