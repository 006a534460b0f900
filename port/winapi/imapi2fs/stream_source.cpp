/*
 * Serves file data from a caller's IStream as long as the stream keeps the size recorded by
 * Create. ReadAt and NativeDescriptor share checked_ and CheckSize, and both hold the mutex
 * because the seek position and the flag belong to all readers of the source.
 */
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
    iso9660::Status status = CheckSize(&hr);
    if (!status.ok()) return status;
  }
  LARGE_INTEGER move;
  move.QuadPart = static_cast<LONGLONG>(offset);
  // A failed Stat arrives here in hr, skips the seek and the loop, and ends as kIo below.
  if (SUCCEEDED(hr)) hr = stream_->Seek(move, STREAM_SEEK_SET, nullptr);
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (SUCCEEDED(hr) && done < length) {
    const size_t left = length - done;
    // Read counts in ULONG, so a longer request is split: 2.5 GiB goes as 1, 1 and 0.5 GiB.
    const ULONG chunk = left > 0x40000000 ? 0x40000000 : static_cast<ULONG>(left);
    ULONG got = 0;
    hr = stream_->Read(bytes + done, chunk, &got);
    // Success with no bytes would otherwise repeat this loop forever.
    if (SUCCEEDED(hr) && got == 0) {
        return iso9660::Status(iso9660::StatusCode::kSourceChanged,
                             "the stream ended before its size");
    }
    done += got;
  }
  if (FAILED(hr)) {
    return iso9660::Status(iso9660::StatusCode::kIo, "reading the stream failed");
  }
  // A stream that grew while it was read would lose its tail silently.
  if (offset + length == size_) return CheckSize(&hr);
  return iso9660::Status();
}

iso9660::Status StreamSource::CheckSize(HRESULT* hr) {
  STATSTG stat;
  *hr = stream_->Stat(&stat, STATFLAG_NONAME);
  // A mismatch is returned as the status, a failed Stat only through *hr.
  if (SUCCEEDED(*hr) && stat.cbSize.QuadPart != size_) {
    return iso9660::Status(iso9660::StatusCode::kSourceChanged,
                           "the stream no longer has the size it was added with");
  }
  checked_ = SUCCEEDED(*hr);
  return iso9660::Status();
}

int StreamSource::NativeDescriptor(iso9660::Status* status) {
  std::lock_guard<std::mutex> hold(mutex_);
  *status = iso9660::Status();
  // The interface is kept after the first successful query. A stream without it gives -1 with an
  // ok status.
  if (!native_ && FAILED(stream_->QueryInterface(IID_INativeFileStream,
                                                 native_.GetVoidAddressOf()))) {
    return -1;
  }
  const int fd = native_->NativeReadDescriptor();
  if (fd < 0) return -1;
  HRESULT hr = S_OK;
  if (!checked_) {
    *status = CheckSize(&hr);
    if (!status->ok() || FAILED(hr)) return -1;
  }
  return fd;
}

}  // namespace imapi2fs
}  // namespace winapi
