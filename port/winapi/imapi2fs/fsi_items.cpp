/*
 * Gives callers COM items through which they read and change the image's tree. An item is a pair
 * of a shared tree and one node with no further state, so several items over one node stay in
 * step. Nodes in the tree are changed under the tree's mutex; Stat on a caller's stream and the
 * scan of a source folder come before that lock. MakeItem wraps a node as a file or directory
 * item, and ItemParts takes an item apart again, which is how Add knows the items of its own tree.
 */
#include "fsi_items.h"

#include <imapi2fserror.h>
#include <shlwapi.h>
#include <sys/stat.h>

#include <new>

#include <iso9660/source_policy.h>
#include <winapi/clock.h>
#include <winapi/com_object.h>
#include <winapi/errors.h>
#include <winapi/path.h>
#include <winapi/type_description.h>

#include "fsi_scan.h"
#include "parked_file.h"
#include "stream_source.h"

namespace winapi {
namespace imapi2fs {
namespace {

// Automation dates count days from 1899-12-30; 1970-01-01 is day 25569.
constexpr double kUnixEpochDate = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// Whole and fractional days share one number: noon on 1970-01-01 is 43200 seconds, half a day, and
// gives 25569.5.
DATE ToDate(const iso9660::Timestamp& t) {
  return kUnixEpochDate +
         (static_cast<double>(t.unix_seconds) + t.nanoseconds / 1e9) / kSecondsPerDay;
}

// The range test is written as a negation so that NaN fails it too: comparisons with NaN are
// false. On refusal *t is left alone.
bool FromDate(DATE date, iso9660::Timestamp* t) {
  // The range automation dates cover: years 100 to 9999.
  if (!(date >= -657434.0 && date <= 2958466.0)) return false;
  const double seconds = (date - kUnixEpochDate) * kSecondsPerDay;
  t->unix_seconds = static_cast<int64_t>(seconds);
  // The cast cuts towards zero, which is too late for times before 1970. For -0.5 seconds it gives
  // 0; the step down makes it -1, and the rest is a positive 500000000 nanoseconds.
  if (static_cast<double>(t->unix_seconds) > seconds) --t->unix_seconds;
  // The remainder keeps the field below one full second even if rounding brings the fraction up to
  // 1.
  t->nanoseconds = static_cast<uint32_t>((seconds - t->unix_seconds) * 1e9) % 1000000000u;
  return true;
}

HRESULT GiveText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

std::wstring TextOf(BSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// The directory that is to receive the last name of `path`, and that name.
FsiNode* ParentFor(FsiNode* start, const std::wstring& path, std::wstring* name,
                   HRESULT* hr) {
  // The caller holds the tree's lock. For a\b\c the walk goes through a and b, returns b and sets
  // the name to c; a lone name gives the start directory itself. Directories on the way must exist
  // and are not created. The last name is not looked up, so a duplicate is for the caller or
  // Attach to find.
  std::vector<std::wstring> names;
  if (!SplitItemPath(path, &names)) {
    *hr = IMAPI_E_INVALID_PARAM;
    return nullptr;
  }
  *name = names.back();
  FsiNode* node = start;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    FsiNode* next = FindChild(*node, names[i]);
    if (next == nullptr) {
      *hr = IMAPI_E_DIR_NOT_FOUND;
      return nullptr;
    }
    if (!next->directory) {
      *hr = IMAPI_E_NOT_DIR;
      return nullptr;
    }
    node = next;
  }
  *hr = S_OK;
  return node;
}

// The last component of a POSIX path ("" for "/").
std::string BaseName(const std::string& posix) {
  // "/home/docs" gives "docs". A trailing slash would give an empty name, so AddTree strips those
  // first.
  const size_t slash = posix.find_last_of('/');
  return slash == std::string::npos ? posix : posix.substr(slash + 1);
}

const TypeDescription kDirectoryDescription(IID_IFsiDirectoryItem, L"IFsiDirectoryItem",
                                            nullptr, 0);
const TypeDescription kFileDescription(IID_IFsiFileItem, L"IFsiFileItem", nullptr, 0);

// What both kinds of item share: identity, reference count, name, path,
// times and the hidden flag.
template <class Interface, const IID& kOwnIid>
class Item : public ComObjectOn<DispatchImpl<Interface>, Interface, IID_IDispatch,
                                IID_IFsiItem, kOwnIid> {
 public:
  // The item shares ownership of both tree and node, so it stays usable after the image object is
  // gone or the node was taken out of its directory.
  Item(const TypeDescription& description, std::shared_ptr<FsiTree> tree,
       FsiNodeRef node)
      : ComObjectOn<DispatchImpl<Interface>, Interface, IID_IDispatch, IID_IFsiItem, kOwnIid>(
            description),
        tree_(std::move(tree)),
        node_(std::move(node)) {}
  ~Item() override = default;

  STDMETHODIMP get_Name(BSTR* pVal) override { return GiveText(node_->Name(), pVal); }
  STDMETHODIMP get_FullPath(BSTR* pVal) override {
    // The path depends on the directories above, which other items can change, so the lock covers
    // the whole walk.
    std::lock_guard<std::mutex> hold(tree_->mutex);
    return GiveText(FullPath(*node_), pVal);
  }
  STDMETHODIMP get_CreationTime(DATE* pVal) override { return GetTime(FsiTime::kCreated, pVal); }
  STDMETHODIMP put_CreationTime(DATE newVal) override { return PutTime(FsiTime::kCreated, newVal); }
  STDMETHODIMP get_LastAccessedTime(DATE* pVal) override {
    return GetTime(FsiTime::kAccessed, pVal);
  }
  STDMETHODIMP put_LastAccessedTime(DATE newVal) override {
    return PutTime(FsiTime::kAccessed, newVal);
  }
  STDMETHODIMP get_LastModifiedTime(DATE* pVal) override {
    return GetTime(FsiTime::kModified, pVal);
  }
  STDMETHODIMP put_LastModifiedTime(DATE newVal) override {
    return PutTime(FsiTime::kModified, newVal);
  }
  STDMETHODIMP get_IsHidden(VARIANT_BOOL* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    *pVal = node_->hidden ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP put_IsHidden(VARIANT_BOOL newVal) override {
    std::lock_guard<std::mutex> hold(tree_->mutex);
    node_->hidden = newVal != VARIANT_FALSE;
    return S_OK;
  }
  // The on-disc names exist only once an image is laid out.
  STDMETHODIMP FileSystemName(FsiFileSystems, BSTR* pVal) override {
    if (pVal != nullptr) *pVal = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FileSystemPath(FsiFileSystems, BSTR* pVal) override {
    if (pVal != nullptr) *pVal = nullptr;
    return E_NOTIMPL;
  }

  HRESULT InvokeMember(const DispatchMember&, WORD, VARIANT*, UINT, VARIANT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // Public for ItemParts, which starts from a bare interface pointer and needs both halves.
  const std::shared_ptr<FsiTree>& tree() const { return tree_; }
  const FsiNodeRef& node() const { return node_; }

 protected:
  const std::shared_ptr<FsiTree> tree_;
  const FsiNodeRef node_;

 private:
  HRESULT GetTime(FsiTime which, DATE* pVal) {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    *pVal = ToDate(node_->Time(which));
    return S_OK;
  }
  HRESULT PutTime(FsiTime which, DATE value) {
    iso9660::Timestamp t;
    // Converted before the lock and before the node is touched, so a date out of range leaves the
    // old time.
    if (!FromDate(value, &t)) return IMAPI_E_INVALID_DATE;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    node_->SetTime(which, t);
    return S_OK;
  }
};

class FileItem final : public Item<IFsiFileItem, IID_IFsiFileItem> {
 public:
  FileItem(std::shared_ptr<FsiTree> tree, FsiNodeRef node)
      : Item(kFileDescription, std::move(tree), std::move(node)) {}

  STDMETHODIMP get_DataSize(LONGLONG* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    *pVal = static_cast<LONGLONG>(node_->DataSize());
    return S_OK;
  }
  STDMETHODIMP get_DataSize32BitLow(LONG* pVal) override {
    LONGLONG size = 0;
    const HRESULT hr = get_DataSize(&size);
    if (SUCCEEDED(hr)) *pVal = static_cast<LONG>(size & 0xFFFFFFFF);
    return hr;
  }
  STDMETHODIMP get_DataSize32BitHigh(LONG* pVal) override {
    LONGLONG size = 0;
    const HRESULT hr = get_DataSize(&size);
    if (SUCCEEDED(hr)) *pVal = static_cast<LONG>(size >> 32);
    return hr;
  }
  // Where the stream comes from depends on how the node got its data. A node without a source but
  // with a found path is opened from disk. A StreamSource gives its stream, and a parked or plain
  // file source is opened anew by its path. A node with neither source nor path is
  // IMAPI_E_FILE_NOT_FOUND, a source of another kind E_NOTIMPL.
  STDMETHODIMP get_Data(IStream** pVal) override {
    if (pVal == nullptr) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<iso9660::DataSource> data;
    std::string found_path;
    {
      // Source and path are copied out under the lock, so that opening a file does not hold up the
      // tree. The shared pointer keeps the source alive even if put_Data replaces it meanwhile.
      std::lock_guard<std::mutex> hold(tree_->mutex);
      data = node_->data();
      if (!data) found_path = node_->FoundPath();
    }
    if (!found_path.empty()) {
      // Opened for reading and never created (the FALSE); sharing denies nothing, so other
      // programs can go on using the file.
      return SHCreateStreamOnFileEx(PosixToWindowsPath(found_path).c_str(),
                                    STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL,
                                    FALSE, nullptr, pVal);
    }
    if (!data) return IMAPI_E_FILE_NOT_FOUND;
    if (auto* from_stream = dynamic_cast<StreamSource*>(data.get())) {
      *pVal = from_stream->stream();
      (*pVal)->AddRef();
      return S_OK;
    }
    const std::string* parked = ParkedPath(*data);
    if (parked != nullptr) {
      return SHCreateStreamOnFileEx(PosixToWindowsPath(*parked).c_str(),
                                    STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL,
                                    FALSE, nullptr, pVal);
    }
    if (auto* from_file = dynamic_cast<iso9660::FileSource*>(data.get())) {
      const std::wstring path = PosixToWindowsPath(from_file->path());
      return SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                                    FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, pVal);
    }
    return E_NOTIMPL;
  }
  STDMETHODIMP put_Data(IStream* newVal) override {
    if (newVal == nullptr) return E_POINTER;
    HRESULT hr;
    std::shared_ptr<StreamSource> data = StreamSource::Create(newVal, &hr);
    // The stream is wrapped before the lock is taken, and a failure leaves the node's old data.
    if (!data) return IMAPI_E_DATA_STREAM_CREATE_FAILURE;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    node_->set_data(std::move(data));
    return S_OK;
  }
};

class DirectoryItem final : public Item<IFsiDirectoryItem, IID_IFsiDirectoryItem> {
 public:
  DirectoryItem(std::shared_ptr<FsiTree> tree, FsiNodeRef node)
      : Item(kDirectoryDescription, std::move(tree), std::move(node)) {}

  STDMETHODIMP get__NewEnum(IEnumVARIANT** NewEnum) override {
    if (NewEnum != nullptr) *NewEnum = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_EnumFsiItems(IEnumFsiItems** NewEnum) override {
    if (NewEnum != nullptr) *NewEnum = nullptr;
    return E_NOTIMPL;
  }

  STDMETHODIMP get_Item(BSTR path, IFsiItem** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    FsiNodeRef found;
    {
      std::lock_guard<std::mutex> hold(tree_->mutex);
      HRESULT hr;
      FsiNode* node = Resolve(node_.get(), TextOf(path), &hr);
      if (node == nullptr) return hr;
      // The raw pointer is good only while the lock is held. The counted reference keeps the node
      // alive if another thread removes it before MakeItem runs.
      found = RefTo(*node);
    }
    return MakeItem(tree_, found, IID_IFsiItem, reinterpret_cast<void**>(item));
  }

  STDMETHODIMP get_Count(LONG* Count) override {
    if (Count == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    *Count = static_cast<LONG>(node_->folder->children().size());
    return S_OK;
  }

  STDMETHODIMP AddDirectory(BSTR path) override {
    std::lock_guard<std::mutex> hold(tree_->mutex);
    std::wstring name;
    HRESULT hr;
    // Only the last name is created. A name already taken is not tested here: what Attach returns
    // is the answer.
    FsiNode* parent = ParentFor(node_.get(), TextOf(path), &name, &hr);
    if (parent == nullptr) return hr;
    FsiNodeRef made = FsiNode::Make(NameKey(name), true);
    made->SetAllTimes(NowStamp());
    return Attach(parent, std::move(made));
  }

  STDMETHODIMP AddFile(BSTR path, IStream* fileData) override {
    if (fileData == nullptr) return E_POINTER;
    STATSTG stat;
    // STATFLAG_NONAME leaves the name out, so there is no string to free. The size and the time
    // are what is used below.
    if (FAILED(fileData->Stat(&stat, STATFLAG_NONAME))) {
      return IMAPI_E_DATA_STREAM_CREATE_FAILURE;
    }
    std::lock_guard<std::mutex> hold(tree_->mutex);
    std::wstring name;
    HRESULT hr;
    FsiNode* parent = ParentFor(node_.get(), TextOf(path), &name, &hr);
    if (parent == nullptr) return hr;
    std::string key = NameKey(name);
    // Tested before the stream is parked, so that a name already taken costs no work on the data.
    if (parent->folder->Find(key) != FsiFolder::kNone) return IMAPI_E_DUP_NAME;
    FsiNodeRef made = FsiNode::Make(std::move(key), false);
    // Joins the two halves of the FILETIME: high 1 and low 5 give 4294967301 ticks. A stream that
    // reports 0 has no time of its own and gets the present one.
    const int64_t ticks = (static_cast<int64_t>(stat.mtime.dwHighDateTime) << 32) |
                          stat.mtime.dwLowDateTime;
    made->SetAllTimes(ticks != 0 ? iso9660::TimestampFromFileTimeTicks(ticks) : NowStamp());
    std::shared_ptr<iso9660::DataSource> parked = ParkFileStream(fileData, stat);
    // When ParkFileStream gives nothing, the caller's stream itself becomes the source, with the
    // size that Stat reported.
    made->set_data(parked ? std::move(parked)
                          : std::make_shared<StreamSource>(fileData, stat.cbSize.QuadPart));
    return Attach(parent, std::move(made));
  }

  STDMETHODIMP AddTree(BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) override {
    std::string posix;
    DWORD error = WindowsToPosixPath(TextOf(sourceDirectory), &posix);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    struct stat st;
    if (::stat(posix.c_str(), &st) != 0) {
      return HRESULT_FROM_WIN32(Win32FromErrno(errno));
    }
    if (!S_ISDIR(st.st_mode)) return IMAPI_E_NOT_DIR;
    int examine_error = 0;
    iso9660::SourceStat examined;
    // A link to a folder that holds it would put the folder inside itself:
    // left out, as every walk leaves it out (and the burn says so).
    if (iso9660::ExamineSourcePath(posix, &examined, &examine_error) ==
        iso9660::SourceKind::kLinkLoop) {
      return S_OK;
    }
    while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
    const bool with_base = includeBaseDirectory != VARIANT_FALSE;
    const std::wstring base = NameFromUtf8(BaseName(posix));
    // For "/" there is no last name, so no directory could be named after it. Its contents can
    // still be added without the base.
    if (with_base && base.empty()) return IMAPI_E_INVALID_PARAM;

    // The scan runs without the lock: it may take long, and nothing of the
    // image is touched until it is complete.
    iso9660::Status status;
    // Without the base directory the scanned root gets an empty key: it merely carries the
    // children, which are moved out of it below.
    FsiNodeRef scanned =
        ScanDirectory(posix, with_base ? NameKey(base) : std::string(), &status);
    if (!scanned) return IMAPI_E_DIRECTORY_READ_FAILURE;
    // The folder's modification time stands for all of its times.
    scanned->SetAllTimes(iso9660::Timestamp{static_cast<int64_t>(st.st_mtim.tv_sec),
                                            static_cast<uint32_t>(st.st_mtim.tv_nsec)});
    // Dot names are hidden by Unix custom: ".config" becomes a hidden directory.
    scanned->hidden = !base.empty() && base[0] == L'.';

    std::lock_guard<std::mutex> hold(tree_->mutex);
    if (with_base) return Attach(node_.get(), std::move(scanned));
    // Contents only: all of it or nothing.
    for (const FsiNodeRef& child : scanned->folder->children()) {
      // Every name is tested before the first child moves, and the lock is held from here to the
      // end, so no clash can arise between. That is why the results of Attach in the next loop are
      // not looked at.
      if (node_->folder->Find(child->key) != FsiFolder::kNone) return IMAPI_E_DUP_NAME;
    }
    for (FsiNodeRef& child : scanned->folder->TakeChildren()) {
      Attach(node_.get(), std::move(child));
    }
    return S_OK;
  }

  STDMETHODIMP Add(IFsiItem* item) override {
    if (item == nullptr) return E_POINTER;
    std::shared_ptr<FsiTree> tree;
    FsiNodeRef node;
    // Trees are compared by pointer: an item of another image, or of another implementation, is
    // refused.
    if (!ItemParts(item, &tree, &node) || tree != tree_) return IMAPI_E_NOT_IN_FILE_SYSTEM;
    std::lock_guard<std::mutex> hold(tree_->mutex);
    // The root has no parent either, so the test for an unattached node below would let it
    // through.
    if (node == tree_->root) return IMAPI_E_NOT_IN_FILE_SYSTEM;
    // Comes before the parent test on purpose of the code returned: an item added twice to the
    // same directory is a duplicate name, while one that sits in another directory is
    // IMAPI_E_NOT_IN_FILE_SYSTEM.
    if (node_->folder->Find(node->key) != FsiFolder::kNone) return IMAPI_E_DUP_NAME;
    if (node->parent != nullptr) return IMAPI_E_NOT_IN_FILE_SYSTEM;
    // A directory must not end up inside itself.
    for (const FsiNode* up = node_.get(); up != nullptr; up = up->parent) {
      // Take an unattached directory A that holds B: adding A to B walks from B up to A and stops
      // here. Adding a directory to itself is caught at the first step. Without this the parent
      // chain would be a ring, and walks up it would not end.
      if (up == node.get()) return IMAPI_E_INVALID_PARAM;
    }
    return Attach(node_.get(), node);
  }

  STDMETHODIMP Remove(BSTR path) override { return RemoveItem(TextOf(path), false); }
  STDMETHODIMP RemoveTree(BSTR path) override { return RemoveItem(TextOf(path), true); }

 private:
  // The flag tells the two callers apart. Remove takes a file or an empty directory; RemoveTree
  // takes a directory with all it holds, and refuses a file.
  HRESULT RemoveItem(const std::wstring& path, bool tree) {
    std::lock_guard<std::mutex> hold(tree_->mutex);
    HRESULT hr;
    FsiNode* node = Resolve(node_.get(), path, &hr);
    if (node == nullptr) return hr;
    if (tree && !node->directory) return IMAPI_E_NOT_DIR;
    if (!tree && node->directory && !node->folder->children().empty()) {
      return IMAPI_E_DIR_NOT_EMPTY;
    }
    // The node leaves its directory, but an item that still refers to it keeps it alive.
    Detach(node);
    return S_OK;
  }
};

}  // namespace

// Goes through the port's clock rather than the system's, so new nodes and the image's own times
// come from one source.
iso9660::Timestamp NowStamp() {
  const clock::Ticks now = clock::Now();
  return iso9660::TimestampFromFileTimeTicks(now);
}

HRESULT MakeItem(const std::shared_ptr<FsiTree>& tree, const FsiNodeRef& node,
                 REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  IFsiItem* made;
  // The node's kind picks the class. An interface that does not fit, such as a directory's for a
  // file node, then fails in QueryInterface.
  if (node->directory) {
    made = new (std::nothrow) DirectoryItem(tree, node);
  } else {
    made = new (std::nothrow) FileItem(tree, node);
  }
  if (made == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = made->QueryInterface(riid, out);
  // Drops the reference from construction, leaving the one QueryInterface gave the caller. If the
  // query failed, this destroys the item.
  made->Release();
  return hr;
}

// False for null and for items of another implementation, with both outputs untouched. No lock is
// needed, as an item's tree and node never change.
bool ItemParts(IFsiItem* item, std::shared_ptr<FsiTree>* tree, FsiNodeRef* node) {
  if (auto* directory = dynamic_cast<DirectoryItem*>(item)) {
    *tree = directory->tree();
    *node = directory->node();
    return true;
  }
  if (auto* file = dynamic_cast<FileItem*>(item)) {
    *tree = file->tree();
    *node = file->node();
    return true;
  }
  return false;
}

}  // namespace imapi2fs
}  // namespace winapi
