// MsftDiscMaster2: the machine's devices (emulated, bound and found), as unique ids in letter
// order. The list is read from the machine at each call, so a drive the
// drives file adds or removes shows at once, as a hot-plugged drive does.

#include <imapi2.h>
#include <imapi2drivemessages.h>

#include <string>
#include <vector>

#include <winapi/com_object.h>
#include <winapi/imapi2_classes.h>
#include <winapi/optical/drive_messages.h>
#include <winapi/optical/devices.h>
#include <winapi/type_description.h>

#include "automation_values.h"

namespace winapi {
namespace {

// Makes a new list at each call, so an index that named one drive may name another after the
// device list has changed.
std::vector<std::wstring> UniqueIds() {
  std::vector<std::wstring> ids;
  for (const auto& drive : optical::ListDevices()) {
    ids.push_back(drive->unique_id());
  }
  return ids;
}

// A snapshot of the ids, taken when the enumerator is made.
class IdEnumerator final : public ComObject<IEnumVARIANT, IID_IEnumVARIANT> {
 public:
  // The start position is a parameter for the sake of Clone, which continues from the current
  // place; a new enumeration passes 0.
  IdEnumerator(std::vector<std::wstring> ids, size_t next)
      : ids_(std::move(ids)), next_(next) {}

  // One enumerator is used by one client at a time, as COM enumerators are.
  STDMETHODIMP Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override {
    if (fetched != nullptr) *fetched = 0;
    if (celt > 0 && rgVar == nullptr) return E_POINTER;
    // The caller may leave out the count only when asking for at most one element, because S_OK or
    // S_FALSE then tells it what it got.
    if (celt > 1 && fetched == nullptr) return E_POINTER;
    ULONG done = 0;
    while (done < celt && next_ < ids_.size()) {
      VariantInit(&rgVar[done]);
      rgVar[done].vt = VT_BSTR;
      if (FAILED(imapi2::ReturnText(ids_[next_], &rgVar[done].bstrVal))) {
        // The failed element is marked empty since it owns no string, and the strings already made
        // are freed, so the caller has nothing to clean up after an error.
        rgVar[done].vt = VT_EMPTY;
        for (ULONG i = 0; i < done; ++i) VariantClear(&rgVar[i]);
        return E_OUTOFMEMORY;
      }
      ++done;
      ++next_;
    }
    if (fetched != nullptr) *fetched = done;
    // S_FALSE means fewer than asked for, not failure. With three ids, Next(2) gives two and S_OK;
    // a second Next(2) gives the last one, sets the count to 1 and returns S_FALSE.
    return done == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG celt) override {
    const size_t left = ids_.size() - next_;
    // Comparing with what is left keeps next_ from passing the end, which the subtraction above
    // relies on. With three ids and next_ at 1, Skip(2) moves to 3 with S_OK, while Skip(5) also
    // stops at 3 but returns S_FALSE.
    if (celt > left) {
      next_ = ids_.size();
      return S_FALSE;
    }
    next_ += celt;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumVARIANT** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = new (std::nothrow) IdEnumerator(ids_, next_);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~IdEnumerator() override = default;

  const std::vector<std::wstring> ids_;
  size_t next_;
};

const VARTYPE kItemParams[] = {VT_I4};
// The two reserved ids carry meaning for script hosts: DISPID_NEWENUM is what a For Each loop asks
// for, and DISPID_VALUE makes Item the default member.
const DispatchMember kMasterMembers[] = {
    {L"_NewEnum", DISPID_NEWENUM, DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"Item", DISPID_VALUE, DISPATCH_PROPERTYGET, 1, kItemParams, VT_EMPTY},
    {L"Count", 1, DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"IsSupportedEnvironment", 2, DISPATCH_PROPERTYGET, 0, nullptr,
     VT_EMPTY},
};
const TypeDescription kMasterDescription(IID_IDiscMaster2, L"IDiscMaster2",
                                         kMasterMembers,
                                         sizeof(kMasterMembers) /
                                             sizeof(kMasterMembers[0]));

using MasterObject = ComObjectOn<DispatchImpl<IDiscMaster2>, IDiscMaster2,
                                 IID_IDispatch, IID_IDiscMaster2>;

// Also the process's source of the drive backend's remarks (a Linux
// extension, imapi2drivemessages.h).
class DiscMaster final : public MasterObject, public IDriveMessageSource {
 public:
  DiscMaster() : MasterObject(kMasterDescription) {}

  // Only the extra interface is answered here. It lives in a second base that MasterObject does
  // not know of, so all other ids go on to MasterObject.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv != nullptr && IsEqualIID(riid, IID_IDriveMessageSource)) {
      *ppv = static_cast<IDriveMessageSource*>(this);
      AddRef();
      return S_OK;
    }
    return MasterObject::QueryInterface(riid, ppv);
  }
  // Both bases declare AddRef and Release. These overrides send calls through either interface to
  // the one count in MasterObject.
  STDMETHODIMP_(ULONG) AddRef() override { return MasterObject::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return MasterObject::Release(); }

  STDMETHODIMP SetDriveMessageSink(IDriveMessageSink* sink) override {
    optical::SetDriveMessageSink(sink);
    return S_OK;
  }

  STDMETHODIMP get__NewEnum(IEnumVARIANT** ppunk) override {
    if (ppunk == nullptr) return E_POINTER;
    *ppunk = new (std::nothrow) IdEnumerator(UniqueIds(), 0);
    return *ppunk != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP get_Item(LONG index, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    const std::vector<std::wstring> ids = UniqueIds();
    // Indexes start at 0: with two drives 0 and 1 are valid, while -1 and 2 give E_INVALIDARG.
    if (index < 0 || static_cast<size_t>(index) >= ids.size()) {
      return E_INVALIDARG;
    }
    return imapi2::ReturnText(ids[static_cast<size_t>(index)], value);
  }
  STDMETHODIMP get_Count(LONG* value) override {
    if (value == nullptr) return E_POINTER;
    *value = static_cast<LONG>(optical::ListDevices().size());
    return S_OK;
  }
  STDMETHODIMP get_IsSupportedEnvironment(VARIANT_BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = imapi2::ToVariantBool(!optical::ListDevices().empty());
    return S_OK;
  }

  HRESULT InvokeMember(const DispatchMember& member, WORD, VARIANT* args,
                       UINT, VARIANT* result) override {
    // Stands in when the caller wants no result, so the getters have a place to write. The
    // VariantClear at the end frees what landed there, and does nothing when the caller's own
    // variant was used.
    VARIANT ignored;
    VariantInit(&ignored);
    VARIANT* out = result != nullptr ? result : &ignored;
    HRESULT hr = E_UNEXPECTED;
    switch (member.dispid) {
      case DISPID_NEWENUM: {
        IEnumVARIANT* enumerator = nullptr;
        hr = get__NewEnum(&enumerator);
        if (SUCCEEDED(hr)) {
          out->vt = VT_UNKNOWN;
          // The reference that came with the new enumerator passes to the variant, so there is no
          // Release here.
          out->punkVal = enumerator;
        }
        break;
      }
      case DISPID_VALUE:
        out->vt = VT_BSTR;
        hr = get_Item(args[0].lVal, &out->bstrVal);
        // Back to empty on failure, so that nobody later frees a string that was not made.
        if (FAILED(hr)) out->vt = VT_EMPTY;
        break;
      case 1:
        out->vt = VT_I4;
        hr = get_Count(&out->lVal);
        break;
      case 2:
        out->vt = VT_BOOL;
        hr = get_IsSupportedEnvironment(&out->boolVal);
        break;
    }
    VariantClear(&ignored);
    return hr;
  }

 private:
  ~DiscMaster() override = default;
};

}  // namespace

HRESULT CreateMsftDiscMaster2(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // A refused drives file is printed where it is read; the creation must
  // fail too, so that no host mistakes a broken file for a machine without
  // drives.
  optical::DrivesFileError error;
  if (!optical::RefreshDevices(&error)) {
    // The zero test matters: HRESULT_FROM_WIN32 turns ERROR_SUCCESS into S_OK, which would report
    // success with a null object.
    return error.code != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error.code)
                                       : E_FAIL;
  }
  return HandOut(new (std::nothrow) DiscMaster(), riid, ppv);
}

}  // namespace winapi
