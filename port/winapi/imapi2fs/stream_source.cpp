#include "stream_source.h"

namespace winapi {
namespace imapi2fs {

std::shared_ptr<StreamSource> StreamSource::Create(IStream* stream, HRESULT* hr) {
  STATSTG stat;
  *hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(*hr)) return nullptr;
  return std::make_shared<StreamSource>(stream, stat.cbSize.QuadPart);
}

iso9660::Status StreamSource::ReadAt(uint64_t offset, void* buffer, size_t length) {
  std::lock_guard<std::mutex> hold(mutex_);
  HRESULT hr = S_OK;
  if (offset == 0 || !checked_) {
    STATSTG stat;
    hr = stream_->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(hr) && stat.cbSize.QuadPart != size_) {
      return iso9660::Status(iso9660::StatusCode::kSourceChanged,
                             "the stream no longer has the size it was added with");
    }
    checked_ = SUCCEEDED(hr);
  }
  LARGE_INTEGER move;
  move.QuadPart = static_cast<LONGLONG>(offset);
  if (SUCCEEDED(hr)) hr = stream_->Seek(move, STREAM_SEEK_SET, nullptr);
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (SUCCEEDED(hr) && done < length) {
    const size_t left = length - done;
    const ULONG chunk = left > 0x40000000 ? 0x40000000 : static_cast<ULONG>(left);
    ULONG got = 0;
    hr = stream_->Read(bytes + done, chunk, &got);
    if (SUCCEEDED(hr) && got == 0) {
        return iso9660::Status(iso9660::StatusCode::kSourceChanged,
                             "the stream ended before its size");
    }
    done += got;
  }
  if (FAILED(hr)) {
    return iso9660::Status(iso9660::StatusCode::kIo, "reading the stream failed");
  }
  return iso9660::Status();
}

}  // namespace imapi2fs
}  // namespace winapi
