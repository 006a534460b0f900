// MsftFileSystemImage: the image under construction, over the tree of
// fsi_tree.h, laid out by the image engine when the result is made.
//
// Members the interface documents without a rule of their own, decided
// here: the volume name is checked for its documented length (at most 15
// characters) and for control characters (else IMAPI_E_INVALID_VOLUME_NAME,
// the name unchanged); other characters are the layout's to map, as a
// short date such as 12/18/2026 must pass (the primary tree records it as
// 12_18_2026, Joliet as given). An empty
// name means the default, made from the port clock's date and time
// ("yyyyMMdd_HHmmss") when the result is made. File systems: a set with
// bits outside ISO 9660 and Joliet, or none, is IMAPI_E_INVALID_PARAM.
// Free media blocks: 0 for no limit, a negative count
// IMAPI_E_INVALID_PARAM, an image beyond the limit IMAPI_E_IMAGE_SIZE_LIMIT
// from CreateResultImage.
#include <imapi2fs.h>
#include <imapi2fserror.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <iso9660/image.h>
#include <iso9660/options.h>
#include <winapi/com_object.h>
#include <winapi/imapi2fs_classes.h>
#include <winapi/path.h>
#include <winapi/type_description.h>

#include "boot_options.h"
#include "fsi_items.h"
#include "fsi_tree.h"
#include "fsi_view.h"
#include "image_result.h"

namespace winapi {
namespace imapi2fs {
namespace {

// Serves as the default of to_create_, as the answer of get_FileSystemsSupported and as the mask
// that put_FileSystemsToCreate tests against.
constexpr FsiFileSystems kSupported =
    static_cast<FsiFileSystems>(FsiFileSystemISO9660 | FsiFileSystemJoliet);
constexpr size_t kVolumeNameChars = 15;
// ISO 9660 records one 32-bit size per extent, one extent per file.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull + 1;

// Length is counted in wchar_t units: 15 pass, 16 do not. The empty name passes, as it later
// stands for the default one.
bool IsValidVolumeName(const std::wstring& name) {
  if (name.size() > kVolumeNameChars) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Writes two decimal digits with a leading zero: 7 gives "07", 26 gives "26". Hundreds are
// dropped, so a year has to come in two halves.
void AppendTwo(unsigned value, std::string* out) {
  out->push_back(static_cast<char>('0' + value / 10 % 10));
  out->push_back(static_cast<char>('0' + value % 10));
}

// The year is split into 20 and 26 for 2026, so 18 December 2026, 09:30:05 gives
// "20261218_093005". That is 8 + 1 + 6 = 15 characters, just what kVolumeNameChars allows.
std::string DefaultVolumeName() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::string name;
  AppendTwo(now.wYear / 100, &name);
  AppendTwo(now.wYear % 100, &name);
  AppendTwo(now.wMonth, &name);
  AppendTwo(now.wDay, &name);
  name.push_back('_');
  AppendTwo(now.wHour, &name);
  AppendTwo(now.wMinute, &name);
  AppendTwo(now.wSecond, &name);
  return name;
}

// Asked only when the engine returned no image, so success has no case of its own. kNoSpace
// answers the max_sectors limit; a status that is not listed becomes an internal error.
HRESULT FromLayout(const iso9660::Status& status) {
  switch (status.code()) {
    case iso9660::StatusCode::kNoSpace:
      return IMAPI_E_IMAGE_SIZE_LIMIT;
    case iso9660::StatusCode::kTooLarge:
      // Files were checked before the layout: the directories are.
      return IMAPI_E_TOO_MANY_DIRS;
    case iso9660::StatusCode::kInvalidArgument:
      return IMAPI_E_BOOT_IMAGE_DATA;
    default:
      return IMAPI_E_FSI_INTERNAL_ERROR;
  }
}

// The caller owns the BSTR and frees it. Empty text still gives an allocated, empty string, so a
// null result means that memory ran out.
HRESULT GiveText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The value comes in as a copy, so the getters can pass a member while they hold the lock and
// leave the null check to this one place.
template <class T>
HRESULT GiveValue(T value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// Clears the caller's variable before refusing: a BSTR or SAFEARRAY pointer becomes null and a
// number 0, so a caller that ignores the code does not free or read leftovers. A null pointer is
// tolerated and gets E_NOTIMPL as well.
template <class T>
HRESULT NotOffered(T* out) {
  if (out != nullptr) *out = T();
  return E_NOTIMPL;
}

const TypeDescription kImageDescription(IID_IFileSystemImage, L"IFileSystemImage", nullptr, 0);

using ImageObject = ComObjectOn<DispatchImpl<IFileSystemImage>, IFileSystemImage,
                                IID_IDispatch, IID_IFileSystemImage>;

// Two locks divide the state: mutex_ guards the settings, tree_->mutex the nodes. No method here
// holds both at once; CreateResultImage lets go of the first before it takes the second. Keep it
// so, or fix one order for both. The items handed out share tree_, so they go on working after
// this object is released.
class FileSystemImage final : public ImageObject {
 public:
  FileSystemImage() : ImageObject(kImageDescription), tree_(std::make_shared<FsiTree>()) {
    // The root is made with the tree and not through CreateItem, so its times are set here.
    tree_->root->SetAllTimes(NowStamp());
  }

  STDMETHODIMP get_Root(IFsiDirectoryItem** pVal) override {
    // A new item object is made per call, over the same root node: two pointers from here may
    // differ, yet a change through one shows in the other. MakeItem does the null check.
    return MakeItem(tree_, tree_->root, IID_IFsiDirectoryItem, reinterpret_cast<void**>(pVal));
  }

  STDMETHODIMP get_SessionStartBlock(LONG* pVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return GiveValue(session_start_, pVal);
  }
  STDMETHODIMP put_SessionStartBlock(LONG newVal) override {
    // CreateResultImage casts the value to uint32_t, where a negative one would turn into a huge
    // sector number.
    if (newVal < 0) return IMAPI_E_INVALID_PARAM;
    std::lock_guard<std::mutex> hold(mutex_);
    session_start_ = newVal;
    return S_OK;
  }
  STDMETHODIMP get_FreeMediaBlocks(LONG* pVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return GiveValue(free_blocks_, pVal);
  }
  STDMETHODIMP put_FreeMediaBlocks(LONG newVal) override {
    // Refused for the same reason as a negative start block: the limit is later widened to an
    // unsigned 64-bit count.
    if (newVal < 0) return IMAPI_E_INVALID_PARAM;
    std::lock_guard<std::mutex> hold(mutex_);
    free_blocks_ = newVal;
    return S_OK;
  }
  STDMETHODIMP SetMaxMediaBlocksFromDevice(IDiscRecorder2*) override { return E_NOTIMPL; }
  STDMETHODIMP get_UsedBlocks(LONG* pVal) override { return NotOffered(pVal); }

  STDMETHODIMP get_VolumeName(BSTR* pVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return GiveText(volume_name_, pVal);
  }
  STDMETHODIMP put_VolumeName(BSTR newVal) override {
    // Null is taken as empty, which brings back the default name.
    const std::wstring name = newVal != nullptr ? newVal : L"";
    if (!IsValidVolumeName(name)) return IMAPI_E_INVALID_VOLUME_NAME;
    std::lock_guard<std::mutex> hold(mutex_);
    volume_name_ = name;
    return S_OK;
  }
  STDMETHODIMP get_ImportedVolumeName(BSTR* pVal) override { return GiveText(L"", pVal); }

  STDMETHODIMP get_BootImageOptions(IBootOptions** pVal) override {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(mutex_);
    *pVal = boot_;
    // The reference for the caller is added under the lock; otherwise put_BootImageOptions could
    // release the object first.
    if (boot_ != nullptr) boot_->AddRef();
    return S_OK;
  }
  // NULL takes the boot image away again; an object of another
  // implementation, or one without an image, is IMAPI_E_BOOT_IMAGE_DATA.
  STDMETHODIMP put_BootImageOptions(IBootOptions* newVal) override {
    if (newVal != nullptr) {
      BootOptionsObject* ours = BootOptionsObject::FromInterface(newVal);
      // The probe is filled only to learn whether an image was assigned, and is then thrown away.
      // CreateResultImage reads the options afresh, so a platform or manufacturer changed after
      // this call still counts.
      iso9660::BootOptions probe;
      if (ours == nullptr || !ours->EngineOptions(&probe)) return IMAPI_E_BOOT_IMAGE_DATA;
      // The new reference is taken before the old one is released. When the same object is set
      // again, its count therefore never falls to zero in between.
      newVal->AddRef();
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (boot_ != nullptr) boot_->Release();
    boot_ = newVal;
    return S_OK;
  }

  STDMETHODIMP get_FileCount(LONG* pVal) override { return Count(pVal, true); }
  STDMETHODIMP get_DirectoryCount(LONG* pVal) override { return Count(pVal, false); }

  // Nothing is staged, so the folder is only remembered.
  STDMETHODIMP get_WorkingDirectory(BSTR* pVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return GiveText(working_directory_, pVal);
  }
  STDMETHODIMP put_WorkingDirectory(BSTR newVal) override {
    // Null and empty are refused; whether the folder exists is not looked at.
    if (newVal == nullptr || newVal[0] == L'\0') return IMAPI_E_INVALID_WORKING_DIRECTORY;
    std::lock_guard<std::mutex> hold(mutex_);
    working_directory_ = newVal;
    return S_OK;
  }
  STDMETHODIMP get_ChangePoint(LONG* pVal) override { return NotOffered(pVal); }
  STDMETHODIMP get_StrictFileSystemCompliance(VARIANT_BOOL* pVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return GiveValue(strict_, pVal);
  }
  STDMETHODIMP put_StrictFileSystemCompliance(VARIANT_BOOL newVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    // Any nonzero value is stored as VARIANT_TRUE, so a caller that passes 1 reads back -1.
    strict_ = newVal != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_UseRestrictedCharacterSet(VARIANT_BOOL* pVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return GiveValue(restricted_, pVal);
  }
  STDMETHODIMP put_UseRestrictedCharacterSet(VARIANT_BOOL newVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    restricted_ = newVal != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  STDMETHODIMP get_FileSystemsToCreate(FsiFileSystems* pVal) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return GiveValue(to_create_, pVal);
  }
  STDMETHODIMP put_FileSystemsToCreate(FsiFileSystems newVal) override {
    // The bits are ISO 9660 = 1, Joliet = 2 and UDF = 4, so the mask is 3. A value of 6 has bit 4
    // outside it and is refused; 2 alone is accepted, and the primary tree is still written beside
    // Joliet.
    if (newVal == FsiFileSystemNone || (newVal & ~kSupported) != 0) {
      return IMAPI_E_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    to_create_ = newVal;
    return S_OK;
  }
  STDMETHODIMP get_FileSystemsSupported(FsiFileSystems* pVal) override {
    return GiveValue(kSupported, pVal);
  }

  STDMETHODIMP put_UDFRevision(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_UDFRevision(LONG* pVal) override { return NotOffered(pVal); }
  STDMETHODIMP get_UDFRevisionsSupported(SAFEARRAY** pVal) override { return NotOffered(pVal); }
  STDMETHODIMP ChooseImageDefaults(IDiscRecorder2*) override { return E_NOTIMPL; }
  STDMETHODIMP ChooseImageDefaultsForMediaType(IMAPI_MEDIA_PHYSICAL_TYPE) override {
    return E_NOTIMPL;
  }
  // Level 2 names (up to 31 characters) are what the image lays out.
  STDMETHODIMP put_ISO9660InterchangeLevel(LONG newVal) override {
    // Nothing is stored: 2 is the one level accepted, and the getter returns that constant.
    return newVal == 2 ? S_OK : IMAPI_E_INVALID_PARAM;
  }
  STDMETHODIMP get_ISO9660InterchangeLevel(LONG* pVal) override { return GiveValue(static_cast<LONG>(2), pVal); }
  STDMETHODIMP get_ISO9660InterchangeLevelsSupported(SAFEARRAY** pVal) override {
    return NotOffered(pVal);
  }

  STDMETHODIMP CreateResultImage(IFileSystemImageResult** resultStream) override;

  // A missing item is an answer and not an error: S_OK with FsiItemNotFound. Failure codes are
  // kept for a null pointer and for paths that cannot be followed.
  STDMETHODIMP Exists(BSTR fullPath, FsiItemType* itemType) override {
    if (itemType == nullptr) return E_POINTER;
    *itemType = FsiItemNotFound;
    const std::wstring path = fullPath != nullptr ? fullPath : L"";
    // The path must be absolute, with either kind of slash: "\docs" is looked up, "docs" is
    // refused.
    if (path.empty() || (path[0] != L'\\' && path[0] != L'/')) return IMAPI_E_INVALID_PATH;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    // A path of separators alone, such as "\" or "//", names the root. It is answered here,
    // without a lookup.
    if (path.find_first_not_of(L"\\/") == std::wstring::npos) {
      *itemType = FsiItemDirectory;
      return S_OK;
    }
    HRESULT hr;
    FsiNode* node = Resolve(tree_->root.get(), path, &hr);
    // Resolve tells a name that is not there from other failures. The first leaves FsiItemNotFound
    // standing; the others are given as an invalid path.
    if (node == nullptr) return hr == IMAPI_E_ITEM_NOT_FOUND ? S_OK : IMAPI_E_INVALID_PATH;
    *itemType = node->directory ? FsiItemDirectory : FsiItemFile;
    return S_OK;
  }
  STDMETHODIMP CalculateDiscIdentifier(BSTR* discIdentifier) override {
    return NotOffered(discIdentifier);
  }
  STDMETHODIMP IdentifyFileSystemsOnDisc(IDiscRecorder2*, FsiFileSystems* fileSystems) override {
    return NotOffered(fileSystems);
  }
  STDMETHODIMP GetDefaultFileSystemForImport(FsiFileSystems,
                                             FsiFileSystems* importDefault) override {
    return NotOffered(importDefault);
  }
  STDMETHODIMP ImportFileSystem(FsiFileSystems* importedFileSystem) override {
    return NotOffered(importedFileSystem);
  }
  STDMETHODIMP ImportSpecificFileSystem(FsiFileSystems) override { return E_NOTIMPL; }
  STDMETHODIMP RollbackToChangePoint(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP LockInChangePoint() override { return E_NOTIMPL; }

  STDMETHODIMP CreateDirectoryItem(BSTR name, IFsiDirectoryItem** newItem) override {
    // The new item belongs to this image's tree but has no parent yet. It shows up in the image
    // only after a directory item's Add has taken it.
    return CreateItem(name, true, IID_IFsiDirectoryItem, reinterpret_cast<void**>(newItem));
  }
  STDMETHODIMP CreateFileItem(BSTR name, IFsiFileItem** newItem) override {
    return CreateItem(name, false, IID_IFsiFileItem, reinterpret_cast<void**>(newItem));
  }

  STDMETHODIMP get_VolumeNameUDF(BSTR* pVal) override { return NotOffered(pVal); }
  // One name serves both trees, so this and the ISO 9660 getter give what put_VolumeName stored.
  // While the default name applies, that is the empty string.
  STDMETHODIMP get_VolumeNameJoliet(BSTR* pVal) override { return get_VolumeName(pVal); }
  STDMETHODIMP get_VolumeNameISO9660(BSTR* pVal) override { return get_VolumeName(pVal); }
  // The image never stages: file data goes from the sources to the reader.
  STDMETHODIMP get_StageFiles(VARIANT_BOOL* pVal) override {
    return GiveValue(static_cast<VARIANT_BOOL>(VARIANT_FALSE), pVal);
  }
  STDMETHODIMP put_StageFiles(VARIANT_BOOL newVal) override {
    // Turning staging off agrees with what the image does anyway and succeeds; turning it on is
    // refused.
    return newVal == VARIANT_FALSE ? S_OK : E_NOTIMPL;
  }
  STDMETHODIMP get_MultisessionInterfaces(SAFEARRAY** pVal) override { return NotOffered(pVal); }
  STDMETHODIMP put_MultisessionInterfaces(SAFEARRAY*) override { return E_NOTIMPL; }

  HRESULT InvokeMember(const DispatchMember&, WORD, VARIANT*, UINT, VARIANT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  ~FileSystemImage() override {
    // Gives back the reference that put_BootImageOptions took.
    if (boot_ != nullptr) boot_->Release();
  }

  // CountBelow fills both totals in one call, under the tree's lock; the flag picks the one to
  // return.
  HRESULT Count(LONG* out, bool files) {
    if (out == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    long file_count = 0;
    long directory_count = 0;
    CountBelow(*tree_->root, &file_count, &directory_count);
    *out = files ? file_count : directory_count;
    return S_OK;
  }

  // No lock is taken: until the item is returned, no other thread can reach the new node. The name
  // is checked first, and on refusal *out is already null.
  HRESULT CreateItem(BSTR name, bool directory, REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const std::wstring text = name != nullptr ? name : L"";
    if (!IsValidItemName(text)) return IMAPI_E_INVALID_PARAM;
    FsiNodeRef node = FsiNode::Make(NameKey(text), directory);
    node->SetAllTimes(NowStamp());
    return MakeItem(tree_, node, riid, out);
  }

  // The pointer is const and may be read without a lock; what it points to is guarded by the
  // tree's own mutex.
  const std::shared_ptr<FsiTree> tree_;

  std::mutex mutex_;  // the settings below
  FsiFileSystems to_create_ = kSupported;
  LONG free_blocks_ = 0;
  LONG session_start_ = 0;
  std::wstring volume_name_;
  std::wstring working_directory_;
  // A raw pointer that owns one reference, or null. It is kept as the interface, but
  // put_BootImageOptions lets in nothing except a BootOptionsObject.
  IBootOptions* boot_ = nullptr;
  VARIANT_BOOL strict_ = VARIANT_FALSE;
  VARIANT_BOOL restricted_ = VARIANT_FALSE;
};

// Works in three steps: copy the settings under mutex_, lay out the tree under its own lock, then
// wrap the finished image. A second call starts over with the settings and the tree as they are
// then.
STDMETHODIMP FileSystemImage::CreateResultImage(IFileSystemImageResult** resultStream) {
  if (resultStream == nullptr) return E_POINTER;
  *resultStream = nullptr;

  iso9660::ImageOptions options;
  {
    // The lock covers the copying alone, so setters are not held up while the layout runs.
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string volume =
        volume_name_.empty() ? DefaultVolumeName() : NameToUtf8(volume_name_);
    options.volume_id = volume;
    options.joliet.volume_id = volume;
    // Joliet lives in a supplementary descriptor: the primary one and its
    // tree are always written.
    options.joliet.enabled = (to_create_ & FsiFileSystemJoliet) != 0;
    // The cast keeps the value, as put_SessionStartBlock lets no negative number in.
    options.first_sector = static_cast<uint32_t>(session_start_);
    options.max_sectors = free_blocks_ > 0 ? static_cast<uint64_t>(free_blocks_) : 0;
    // The cast's result needs no null test: put_BootImageOptions stored the object only after the
    // same cast had worked. EngineOptions takes the boot object's own mutex inside this one; that
    // object never calls back here, so the order cannot turn round.
    if (boot_ != nullptr) BootOptionsObject::FromInterface(boot_)->EngineOptions(&options.boot);
  }
  options.iso.max_length = 31;
  options.iso.omit_version = true;
  options.iso.force_dot = true;
  options.joliet.max_length = 107;
  options.max_file_size = kMaxFileSize;
  // One reading of the clock serves both fields, so creation and modification time of the volume
  // are equal.
  const iso9660::Timestamp now = NowStamp();
  options.creation_time = now;
  options.modification_time = now;

  iso9660::Status status;
  std::shared_ptr<const iso9660::Image> image;
  {
    // Laid out from the tree itself: the tree must hold still meanwhile.
    std::lock_guard<std::mutex> hold(tree_->mutex);
    // Must come before the layout: FromLayout takes kTooLarge to mean the directories, which holds
    // only once the files have passed this check. On failure the guard lets go of the tree, and
    // *resultStream is still null.
    const HRESULT hr = CheckForLayout(*tree_->root, kMaxFileSize);
    if (FAILED(hr)) return hr;
    image = iso9660::Image::Create(FsiView(tree_->root), options, &status);
  }
  // The status is read only when there is no image.
  if (!image) return FromLayout(status);
  // The tree's lock is free again by now, so items can be used while the result object is made.
  return CreateImageResult(std::move(image), resultStream);
}

}  // namespace
}  // namespace imapi2fs

HRESULT CreateMsftFileSystemImage(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Refused after *ppv was cleared, so the caller never sees a stale pointer next to an error.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return HandOut(new (std::nothrow) imapi2fs::FileSystemImage(), riid, ppv);
}

}  // namespace winapi
