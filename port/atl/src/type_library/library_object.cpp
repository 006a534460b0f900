// ITypeLib and ITypeInfo over a parsed library: identities, kinds, names
// and help strings. Member descriptions are not kept here, so the member
// calls answer as for a type without members.
#include <atomic>
#include <memory>
#include <new>

#include <winapi/type_description.h>

#include "library.h"

namespace atl {
namespace typelib_internal {
namespace {

// A null out means the caller does not want this text, which is a success. Otherwise the caller
// receives a new BSTR and has to free it.
HRESULT CopyText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return S_OK;
  *out = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Serves both GetDocumentation methods. Every output is optional; the help context is always 0 and
// the help file always null. pDoc is cleared up front because a failure to copy the name skips the
// copy that would set it.
HRESULT Document(const std::wstring& name, const std::wstring& help, BSTR* pName,
                 BSTR* pDoc, DWORD* pContext, BSTR* pHelpFile) {
  if (pContext != nullptr) *pContext = 0;
  if (pHelpFile != nullptr) *pHelpFile = nullptr;
  if (pDoc != nullptr) *pDoc = nullptr;
  HRESULT hr = CopyText(name, pName);
  if (SUCCEEDED(hr)) hr = CopyText(help, pDoc);
  return hr;
}

// Each class uses the other, so the TypeInfo methods that reach into the library are defined after
// both.
class TypeLib;

// Describes one entry as a library pointer and an index, and copies nothing from the entry. Each
// request to the library creates a new object, so two pointers for the same entry need not be
// equal.
class TypeInfo final : public ITypeInfo {
 public:
  TypeInfo(TypeLib* library, size_t index);
  ~TypeInfo();

  // A successful query adds a reference that the caller must release. A refused one sets the
  // output to null.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITypeInfo)) {
      *ppv = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // The count is copied to a local because members may not be touched after delete this. With the
  // atomic decrement, only one thread can see zero.
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp != nullptr) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  // Agrees with GetTypeAttr, whose zeroed structure reports no functions and no variables.
  STDMETHODIMP GetFuncDesc(UINT, FUNCDESC** ppFuncDesc) override {
    if (ppFuncDesc != nullptr) *ppFuncDesc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetVarDesc(UINT, VARDESC** ppVarDesc) override {
    if (ppVarDesc != nullptr) *ppVarDesc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                        UINT* pcNames) override;
  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
  STDMETHODIMP GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
  // No member name can be resolved, so each requested id is set to MEMBERID_NIL and the call
  // fails. Only an empty request succeeds.
  STDMETHODIMP GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
    if (cNames > 0 && (rgszNames == nullptr || pMemId == nullptr)) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = MEMBERID_NIL;
    return cNames == 0 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override;
  STDMETHODIMP GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName,
                           WORD* pwOrdinal) override {
    if (pBstrDllName != nullptr) *pBstrDllName = nullptr;
    if (pBstrName != nullptr) *pBstrName = nullptr;
    if (pwOrdinal != nullptr) *pwOrdinal = 0;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  STDMETHODIMP AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
  }
  // Objects are made through their class factories, not from here.
  STDMETHODIMP CreateInstance(IUnknown*, REFIID, PVOID* ppvObj) override {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetMops(MEMBERID, BSTR* pBstrMops) override {
    if (pBstrMops != nullptr) *pBstrMops = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  // Pairs with the new in GetTypeAttr, so it must be given only structures that came from there.
  // Null is allowed, as delete ignores it.
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }
  // Nothing to free, because GetFuncDesc never hands out a description.
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC*) override {}
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC*) override {}

 private:
  const LibraryEntry& entry() const;

  // A counted reference, taken in the constructor and dropped in the destructor.
  TypeLib* const library_;
  const size_t index_;
  // Starts at one for the creator. GetTypeInfo passes that reference straight to its caller, so it
  // does not call AddRef.
  std::atomic<ULONG> refs_{1};
};

// Owns the parsed data and creates TypeInfo objects on demand. Those hold a reference back to it,
// while it keeps no list of them, so no cycle of references arises.
class TypeLib final : public ITypeLib {
 public:
  explicit TypeLib(LibraryData* data) : data_(data) {}

  const LibraryData& data() const { return *data_; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITypeLib)) {
      *ppv = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP_(UINT) GetTypeInfoCount() override {
    return static_cast<UINT>(data_->entries.size());
  }
  // The new object adds its own reference to the library. With one client the library's count goes
  // from 1 to 2, so the client may release the library first and keep using the type.
  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (index >= data_->entries.size()) return TYPE_E_ELEMENTNOTFOUND;
    TypeInfo* info = new (std::nothrow) TypeInfo(this, index);
    if (info == nullptr) return E_OUTOFMEMORY;
    *ppTInfo = info;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
    if (pTKind == nullptr) return E_INVALIDARG;
    if (index >= data_->entries.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pTKind = KindOf(data_->entries[index].kind);
    return S_OK;
  }
  // Searches in entry order, so the first of several equal GUIDs is returned. The output is null
  // when none matches.
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
    if (ppTinfo == nullptr) return E_INVALIDARG;
    *ppTinfo = nullptr;
    for (size_t i = 0; i < data_->entries.size(); ++i) {
      if (IsEqualGUID(data_->entries[i].guid, guid)) {
        return GetTypeInfo(static_cast<UINT>(i), ppTinfo);
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The structure is zeroed by its initializer, so the fields not set here, such as the flags,
  // read as 0. The caller gives it back through ReleaseTLibAttr.
  STDMETHODIMP GetLibAttr(TLIBATTR** ppTLibAttr) override {
    if (ppTLibAttr == nullptr) return E_INVALIDARG;
    TLIBATTR* attr = new (std::nothrow) TLIBATTR();
    if (attr == nullptr) return E_OUTOFMEMORY;
    attr->guid = data_->libid;
    attr->lcid = 0;
    // Follows the pointer size of this build: 8 bytes reports SYS_WIN64, anything else SYS_WIN32.
    attr->syskind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
    attr->wMajorVerNum = data_->major;
    attr->wMinorVerNum = data_->minor;
    *ppTLibAttr = attr;
    return S_OK;
  }
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp != nullptr) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    // By the ITypeLib convention, -1 asks about the library itself and 0 upwards about its
    // entries.
    if (index == -1) {
      return Document(data_->name, data_->help, pBstrName, pBstrDocString, pdwHelpContext,
                      pBstrHelpFile);
    }
    if (index < 0 || static_cast<size_t>(index) >= data_->entries.size()) {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    const LibraryEntry& entry = data_->entries[static_cast<size_t>(index)];
    return Document(entry.name, entry.help, pBstrName, pBstrDocString, pdwHelpContext,
                    pBstrHelpFile);
  }
  STDMETHODIMP IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) override {
    if (szNameBuf == nullptr || pfName == nullptr) return E_INVALIDARG;
    *pfName = FALSE;
    // Compares entry names only, without regard to case; the library's own name is not among them.
    for (const LibraryEntry& entry : data_->entries) {
      if (_wcsicmp(entry.name.c_str(), szNameBuf) == 0) *pfName = TRUE;
    }
    return S_OK;
  }
  // On entry *pcFound is the room in the caller's arrays, on return the number of matches stored.
  // With room for 2 and three matching entries, the loop stops after the second and returns 2.
  // Slots beyond that count are not written, and each stored ITypeInfo is a reference for the
  // caller to release.
  STDMETHODIMP FindName(LPOLESTR szNameBuf, ULONG, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                        USHORT* pcFound) override {
    if (szNameBuf == nullptr || pcFound == nullptr) return E_INVALIDARG;
    USHORT found = 0;
    for (size_t i = 0; i < data_->entries.size() && found < *pcFound; ++i) {
      if (_wcsicmp(data_->entries[i].name.c_str(), szNameBuf) != 0) continue;
      if (ppTInfo != nullptr) GetTypeInfo(static_cast<UINT>(i), &ppTInfo[found]);
      // The match is the type itself and not one of its members, which MEMBERID_NIL expresses.
      if (rgMemId != nullptr) rgMemId[found] = MEMBERID_NIL;
      ++found;
    }
    *pcFound = found;
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }

  // Shared by GetTypeInfoType and TypeInfo::GetTypeAttr, so both report the same kind. Dual
  // interfaces and dispinterfaces both appear as TKIND_DISPATCH.
  static TYPEKIND KindOf(EntryKind kind) {
    switch (kind) {
      case EntryKind::kDual:
      case EntryKind::kDispinterface:
        return TKIND_DISPATCH;
      case EntryKind::kInterface:
        return TKIND_INTERFACE;
      case EntryKind::kCoclass:
        return TKIND_COCLASS;
    }
    // Reached only for a value outside the enumeration.
    return TKIND_INTERFACE;
  }

 private:
  // Private so that the object can end only through Release, never on the stack or by an outside
  // delete.
  ~TypeLib() = default;

  // Must not be null, as the methods use it unchecked. It is not changed after construction, which
  // keeps the references returned by TypeInfo::entry valid.
  std::unique_ptr<LibraryData> data_;
  std::atomic<ULONG> refs_{1};
};

TypeInfo::TypeInfo(TypeLib* library, size_t index) : library_(library), index_(index) {
  library_->AddRef();
}

// This may be the last reference, in which case the library and its data are destroyed here.
TypeInfo::~TypeInfo() { library_->Release(); }

const LibraryEntry& TypeInfo::entry() const { return library_->data().entries[index_]; }

STDMETHODIMP TypeInfo::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  if (ppTypeAttr == nullptr) return E_INVALIDARG;
  TYPEATTR* attr = new (std::nothrow) TYPEATTR();
  if (attr == nullptr) return E_OUTOFMEMORY;
  attr->guid = entry().guid;
  attr->memidConstructor = MEMBERID_NIL;
  attr->memidDestructor = MEMBERID_NIL;
  attr->typekind = TypeLib::KindOf(entry().kind);
  // A coclass lists exactly one interface, its default, which matches the single index that
  // GetRefTypeOfImplType accepts.
  attr->cImplTypes = entry().kind == EntryKind::kCoclass ? 1 : 0;
  // IUnknown's three and IDispatch's four slots.
  attr->cbSizeVft = static_cast<WORD>(
      (entry().kind == EntryKind::kInterface ? 3 : 7) * sizeof(void*));
  attr->cbAlignment = sizeof(void*);
  attr->wMajorVerNum = library_->data().major;
  attr->wMinorVerNum = library_->data().minor;
  *ppTypeAttr = attr;
  return S_OK;
}

// Only the type itself has a name here, so any member id other than MEMBERID_NIL is not found. The
// count is zeroed first and becomes 1 only once the copy has succeeded. With no room offered the
// call succeeds with a count of 0, and the array may then be null.
STDMETHODIMP TypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                UINT* pcNames) {
  if (pcNames == nullptr) return E_INVALIDARG;
  *pcNames = 0;
  if (memid != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
  if (cMaxNames == 0) return S_OK;
  if (rgBstrNames == nullptr) return E_INVALIDARG;
  const HRESULT hr = CopyText(entry().name, &rgBstrNames[0]);
  if (SUCCEEDED(hr)) *pcNames = 1;
  return hr;
}

// The handle is simply the entry's index in the library. A coclass whose default_interface is 2
// returns 2, and GetRefTypeInfo turns that back into entry 2. Changing one of the two methods
// means changing the other.
STDMETHODIMP TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  if (pRefType == nullptr) return E_INVALIDARG;
  if (entry().kind != EntryKind::kCoclass || index != 0) return TYPE_E_ELEMENTNOTFOUND;
  *pRefType = static_cast<HREFTYPE>(entry().default_interface);
  return S_OK;
}

STDMETHODIMP TypeInfo::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
  if (pImplTypeFlags == nullptr) return E_INVALIDARG;
  // The same condition as in GetRefTypeOfImplType, so both calls accept the same indexes.
  if (entry().kind != EntryKind::kCoclass || index != 0) return TYPE_E_ELEMENTNOTFOUND;
  *pImplTypeFlags = 1;  // the default interface
  return S_OK;
}

STDMETHODIMP TypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                        DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
  if (memid != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
  return Document(entry().name, entry().help, pBstrName, pBstrDocString, pdwHelpContext,
                  pBstrHelpFile);
}

// Range checking and clearing the output are left to TypeLib::GetTypeInfo, so an unknown handle
// comes back as TYPE_E_ELEMENTNOTFOUND.
STDMETHODIMP TypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
  if (ppTInfo == nullptr) return E_INVALIDARG;
  return library_->GetTypeInfo(static_cast<UINT>(hRefType), ppTInfo);
}

STDMETHODIMP TypeInfo::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  if (ppTLib == nullptr) return E_INVALIDARG;
  // The caller gets a reference of its own, separate from the one this object holds.
  library_->AddRef();
  *ppTLib = library_;
  if (pIndex != nullptr) *pIndex = static_cast<UINT>(index_);
  return S_OK;
}

}  // namespace

// Ownership of library passes in on failure too, so the caller must not free it in either case. It
// has to come from new, since it ends in a delete. On failure *out is not written.
HRESULT CreateTypeLibObject(LibraryData* library, ITypeLib** out) {
  TypeLib* object = new (std::nothrow) TypeLib(library);
  if (object == nullptr) {
    delete library;
    return E_OUTOFMEMORY;
  }
  *out = object;
  return S_OK;
}

}  // namespace typelib_internal
}  // namespace atl
