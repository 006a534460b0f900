#include "image_result.h"

#include <imapi2fserror.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include <winapi/type_description.h>

namespace winapi {
namespace imapi2fs {
namespace {

// What every stream over one result shares: the image and one reader.
// The engine's reader is thread-compatible and so are the sources it
// opens; one lock for all clones keeps two readers off one source.
struct SharedImage {
  explicit SharedImage(std::shared_ptr<const iso9660::Image> laid_out)
      : image(std::move(laid_out)), reader(image) {}

  const std::shared_ptr<const iso9660::Image> image;
  std::mutex mutex;
  iso9660::ImageStream reader;
};

class ImageStreamObject final : public IStream {
 public:
  ImageStreamObject(std::shared_ptr<SharedImage> shared, uint64_t position)
      : shared_(std::move(shared)), position_(position) {}
  ImageStreamObject(const ImageStreamObject&) = delete;
  ImageStreamObject& operator=(const ImageStreamObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) ||
        IsEqualIID(riid, IID_IStream)) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read != nullptr) *read = 0;
    if (buffer == nullptr) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> hold(shared_->mutex);
    const uint64_t total = shared_->reader.size();
    if (position_ >= total || size == 0) return S_OK;
    const uint64_t left = total - position_;
    const ULONG count = left < size ? static_cast<ULONG>(left) : size;
    const iso9660::Status status = shared_->reader.Read(position_, buffer, count);
    if (!status.ok()) {
      // The buffer may hold part of a source that no longer matches: the
      // caller gets nothing of it.
      memset(buffer, 0, count);
      return ReadFailureResult(status);
    }
    position_ += count;
    if (read != nullptr) *read = count;
    return S_OK;
  }

  STDMETHODIMP Write(const void*, ULONG, ULONG* written) override {
    if (written != nullptr) *written = 0;
    return STG_E_ACCESSDENIED;
  }

  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard<std::mutex> hold(shared_->mutex);
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<int64_t>(position_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<int64_t>(shared_->reader.size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    const int64_t target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<uint64_t>(target);
    if (position != nullptr) position->QuadPart = position_;
    return S_OK;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }

  STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read_total,
                      ULARGE_INTEGER* written_total) override {
    if (read_total != nullptr) read_total->QuadPart = 0;
    if (written_total != nullptr) written_total->QuadPart = 0;
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    std::vector<unsigned char> buffer(1 << 20);
    uint64_t left = count.QuadPart;
    while (left > 0) {
      const ULONG chunk = static_cast<ULONG>(left < buffer.size() ? left : buffer.size());
      ULONG got = 0;
      HRESULT hr = Read(buffer.data(), chunk, &got);
      if (FAILED(hr)) return hr;
      if (got == 0) break;
      if (read_total != nullptr) read_total->QuadPart += got;
      ULONG put = 0;
      hr = target->Write(buffer.data(), got, &put);
      if (written_total != nullptr) written_total->QuadPart += put;
      if (FAILED(hr)) return hr;
      left -= got;
    }
    return S_OK;
  }

  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    if (flags != STATFLAG_DEFAULT && flags != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    *stat = STATSTG();
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = shared_->image->size_bytes();
    stat->grfMode = STGM_READ;
    return S_OK;
  }

  STDMETHODIMP Clone(IStream** clone) override {
    if (clone == nullptr) return STG_E_INVALIDPOINTER;
    uint64_t here;
    {
      std::lock_guard<std::mutex> hold(shared_->mutex);
      here = position_;
    }
    *clone = new (std::nothrow) ImageStreamObject(shared_, here);
    return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~ImageStreamObject() = default;

  const std::shared_ptr<SharedImage> shared_;
  uint64_t position_;  // guarded by shared_->mutex
  std::atomic<ULONG> references_{1};
};

const TypeDescription kResultDescription(IID_IFileSystemImageResult, L"IFileSystemImageResult",
                                         nullptr, 0);

class ImageResult final : public DispatchImpl<IFileSystemImageResult> {
 public:
  explicit ImageResult(std::shared_ptr<const iso9660::Image> image)
      : DispatchImpl<IFileSystemImageResult>(kResultDescription),
        image_(std::move(image)),
        shared_(std::make_shared<SharedImage>(image_)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IFileSystemImageResult)) {
      *ppv = static_cast<IFileSystemImageResult*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP get_ImageStream(IStream** pVal) override {
    if (pVal == nullptr) return E_POINTER;
    *pVal = new (std::nothrow) ImageStreamObject(shared_, 0);
    return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP get_ProgressItems(IProgressItems** pVal) override {
    if (pVal != nullptr) *pVal = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_TotalBlocks(LONG* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    *pVal = static_cast<LONG>(image_->sector_count());
    return S_OK;
  }
  STDMETHODIMP get_BlockSize(LONG* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    *pVal = static_cast<LONG>(iso9660::kSectorSize);
    return S_OK;
  }
  STDMETHODIMP get_DiscId(BSTR* pVal) override {
    if (pVal != nullptr) *pVal = nullptr;
    return E_NOTIMPL;
  }

  HRESULT InvokeMember(const DispatchMember&, WORD, VARIANT*, UINT, VARIANT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  ~ImageResult() = default;

  const std::shared_ptr<const iso9660::Image> image_;
  // Every stream of this result reads through one reader: the sources
  // behind them are one set.
  const std::shared_ptr<SharedImage> shared_;
  std::atomic<ULONG> references_{1};
};

}  // namespace

HRESULT ReadFailureResult(const iso9660::Status& status) {
  switch (status.code()) {
    case iso9660::StatusCode::kSourceChanged:
    case iso9660::StatusCode::kSourceMissing:
      return IMAPI_E_DATA_STREAM_INCONSISTENCY;
    case iso9660::StatusCode::kInvalidArgument:
      return STG_E_INVALIDFUNCTION;
    default:
      return IMAPI_E_DATA_STREAM_READ_FAILURE;
  }
}

HRESULT CreateImageResult(std::shared_ptr<const iso9660::Image> image,
                          IFileSystemImageResult** out) {
  if (out == nullptr) return E_POINTER;
  *out = new (std::nothrow) ImageResult(std::move(image));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace imapi2fs
}  // namespace winapi
