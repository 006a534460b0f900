/*
 * Wraps a laid-out image in the COM result object and gives out read-only streams over it.
 * CreateImageResult builds an ImageResult, which makes one SharedImage; get_ImageStream and
 * cloning each add an ImageStreamObject with a position of its own that reads through the shared
 * reader under the shared mutex. Read turns an engine failure into an HRESULT with
 * ReadFailureResult, while NativeExtent answers -1. Each stream holds a counted reference to the
 * shared state, so it does not need the result object to stay alive.
 */
#include "image_result.h"

#include <imapi2fserror.h>
#include <string.h>

#include <mutex>
#include <new>

#include <winapi/com_object.h>
#include <winapi/native_file.h>
#include <winapi/stream_base.h>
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

  // Must stay declared before reader: members are built in declaration order, and reader is
  // constructed from this member because the argument has been moved from by then.
  const std::shared_ptr<const iso9660::Image> image;
  std::mutex mutex;
  iso9660::ImageStream reader;
};

class ImageStreamObject final : public StreamBase, public INativeExtentStream {
 public:
  // The base is initialised before shared_, so the argument still points to the state when its
  // mutex is handed on; the move comes after.
  ImageStreamObject(std::shared_ptr<SharedImage> shared, uint64_t position)
      : StreamBase(shared->mutex, position), shared_(std::move(shared)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    // Only the extent interface is answered here. Everything else, a null object included, is left
    // to StreamBase.
    if (object != nullptr && IsEqualIID(riid, IID_INativeExtentStream)) {
      *object = static_cast<INativeExtentStream*>(this);
      AddRef();
      return S_OK;
    }
    return StreamBase::QueryInterface(riid, object);
  }
  // Both bases declare AddRef and Release, so these overrides send calls through either interface
  // pointer to the one count in StreamBase.
  STDMETHODIMP_(ULONG) AddRef() override { return StreamBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return StreamBase::Release(); }

  int STDMETHODCALLTYPE NativeExtent(ULONGLONG offset, ULONGLONG* length,
                                     ULONGLONG* file_offset) override {
    if (length == nullptr || file_offset == nullptr) return -1;
    std::lock_guard<std::mutex> hold(shared_->mutex);
    // The reader works on locals, so a result of -1 leaves the caller's length and offset as they
    // were. The length goes in as the bytes wanted and comes back as the reader set it. The
    // stream's own position plays no part.
    uint64_t in_file = 0;
    uint64_t bytes = *length;
    const int fd = shared_->reader.NativeExtent(offset, &bytes, &in_file);
    if (fd < 0) return -1;
    *length = bytes;
    *file_offset = in_file;
    return fd;
  }

  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read != nullptr) *read = 0;
    if (buffer == nullptr) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> hold(shared_->mutex);
    const uint64_t total = shared_->reader.size();
    // Reading at or past the end succeeds with zero bytes. This test also keeps the subtraction
    // below from wrapping.
    if (position_ >= total || size == 0) return S_OK;
    const uint64_t left = total - position_;
    // The comparison is made in 64 bits, and left is narrowed only when it is below size, so it
    // fits a ULONG. With 4096 bytes in total, position 4000 and size 200, left and count are both
    // 96.
    const ULONG count = left < size ? static_cast<ULONG>(left) : size;
    const iso9660::Status status = shared_->reader.Read(position_, buffer, count);
    if (!status.ok()) {
      // The buffer may hold part of a source that no longer matches: the
      // caller gets nothing of it.
      memset(buffer, 0, count);
      return ReadFailureResult(status);
    }
    // The position moves only after a full success, so a failed read can be tried again at the
    // same place.
    position_ += count;
    if (read != nullptr) *read = count;
    return S_OK;
  }

  STDMETHODIMP Write(const void*, ULONG, ULONG* written) override {
    if (written != nullptr) *written = 0;
    return STG_E_ACCESSDENIED;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }

  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    // Both flags get the same answer: the name stays null even for STATFLAG_DEFAULT, so the caller
    // has no string to free.
    if (flags != STATFLAG_DEFAULT && flags != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    *stat = STATSTG();
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = shared_->image->size_bytes();
    stat->grfMode = STGM_READ;
    return S_OK;
  }

 private:
  ~ImageStreamObject() override = default;

  uint64_t SizeLocked() const override { return shared_->reader.size(); }
  IStream* CloneAt(uint64_t position) override {
    // A clone takes another reference to the same state and differs only in its position; a failed
    // allocation gives null.
    return new (std::nothrow) ImageStreamObject(shared_, position);
  }

  const std::shared_ptr<SharedImage> shared_;
};

// No members are listed, and InvokeMember accordingly answers DISP_E_MEMBERNOTFOUND. The
// properties are reached through the vtable.
const TypeDescription kResultDescription(IID_IFileSystemImageResult, L"IFileSystemImageResult",
                                         nullptr, 0);

using ResultObject =
    ComObjectOn<DispatchImpl<IFileSystemImageResult>, IFileSystemImageResult,
                IID_IDispatch, IID_IFileSystemImageResult>;

class ImageResult final : public ResultObject {
 public:
  // shared_ is built from image_ and not from the emptied argument, which relies on image_ being
  // declared first.
  explicit ImageResult(std::shared_ptr<const iso9660::Image> image)
      : ResultObject(kResultDescription),
        image_(std::move(image)),
        shared_(std::make_shared<SharedImage>(image_)) {}

  STDMETHODIMP get_ImageStream(IStream** pVal) override {
    if (pVal == nullptr) return E_POINTER;
    *pVal = new (std::nothrow) ImageStreamObject(shared_, 0);
    return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP get_ProgressItems(IProgressItems** pVal) override {
    // The out pointer is cleared although the call fails, so a caller that releases whatever it
    // finds there meets null.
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
  ~ImageResult() override = default;

  const std::shared_ptr<const iso9660::Image> image_;
  // Every stream of this result reads through one reader: the sources
  // behind them are one set.
  const std::shared_ptr<SharedImage> shared_;
};

}  // namespace

// Expects a failed status, since an ok one would fall to the default and be reported as a read
// failure. A parked file whose inode changed arrives as kSourceChanged and becomes the
// inconsistency code; a stream that failed with kIo takes the default.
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
