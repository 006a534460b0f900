// ITypeInfo over a type description: enough for clients that look members
// up by name or read the interface's identity through GetTypeInfo.
#include <new>
#include <vector>

#include <winapi/com_object.h>
#include <winapi/type_description.h>

namespace winapi {
namespace {

// The instances this thread is invoking through a description's ITypeInfo.
thread_local std::vector<const void*> tls_invoking;

// Answers name, id and identity queries from the description and forwards Invoke to the instance.
// Methods that would need a real type library return E_NOTIMPL, after setting their main output
// pointer to NULL where they name one.
class DescriptionTypeInfo final : public ComObject<ITypeInfo, IID_ITypeInfo> {
 public:
  explicit DescriptionTypeInfo(const TypeDescription* description)
      : description_(description) {}

  STDMETHODIMP GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_INVALIDARG;
    // The parentheses zero the whole structure, so fields not set below read as 0 or NULL. The
    // caller must hand it back to ReleaseTypeAttr, which pairs this new with delete.
    TYPEATTR* attr = new (std::nothrow) TYPEATTR();
    *ppTypeAttr = attr;
    if (!attr) return E_OUTOFMEMORY;
    attr->guid = description_->iid();
    attr->memidConstructor = MEMBERID_NIL;
    attr->memidDestructor = MEMBERID_NIL;
    attr->typekind = TKIND_DISPATCH;
    attr->cFuncs = static_cast<WORD>(description_->size());
    // IDispatch's seven slots, as for every dispinterface.
    attr->cbSizeVft = static_cast<WORD>(7 * sizeof(void*));
    attr->cbAlignment = static_cast<WORD>(sizeof(void*));
    attr->wMajorVerNum = 1;
    attr->tdescAlias.vt = VT_EMPTY;
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* pTypeAttr) override {
    delete pTypeAttr;
  }

  STDMETHODIMP GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                        UINT* pcNames) override {
    // Yields at most one name, the member's own, whatever cMaxNames allows; parameter names are
    // not reported. *pcNames becomes 1 only once the string exists, and the caller then owns that
    // string.
    if (!rgBstrNames || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    const DispatchMember* member = description_->FindId(memid);
    if (!member) return TYPE_E_ELEMENTNOTFOUND;
    if (cMaxNames == 0) return S_OK;
    rgBstrNames[0] = SysAllocString(member->name);
    if (!rgBstrNames[0]) return E_OUTOFMEMORY;
    *pcNames = 1;
    return S_OK;
  }

  STDMETHODIMP GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                             MEMBERID* pMemId) override {
    // The description's version insists on IID_NULL as its reserved argument, which this interface
    // does not have, so it is supplied here.
    return description_->GetIDsOfNames(IID_NULL, rgszNames, cNames, pMemId);
  }

  // A type library's ITypeInfo::Invoke calls the interface's own vtable
  // slot; a description knows no slots, so it goes through the object's
  // IDispatch::Invoke. An object whose IDispatch::Invoke in turn calls this
  // Invoke (as dispatch base classes written for type libraries do) would
  // recurse without end: such a nested call is refused with E_NOTIMPL.
  STDMETHODIMP Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult,
                      EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (!pvInstance) return E_INVALIDARG;
    // The comparison is by pointer and per thread: the same object may be invoked from another
    // thread, and a different object may be invoked from within this call.
    for (const void* busy : tls_invoking) {
      if (busy == pvInstance) return E_NOTIMPL;
    }
    tls_invoking.push_back(pvInstance);
    // pvInstance must really be an IDispatch pointer, as the cast from PVOID cannot check it.
    const HRESULT hr = static_cast<IDispatch*>(pvInstance)->Invoke(
        memid, IID_NULL, 0, wFlags, pDispParams, pVarResult, pExcepInfo,
        puArgErr);
    // Nested calls on other instances push and pop in pairs, so the last entry is again this
    // call's own.
    tls_invoking.pop_back();
    return hr;
  }

  STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override {
    const wchar_t* name = nullptr;
    // MEMBERID_NIL asks about the described interface itself, any other id about one member. An
    // unknown id returns before any output is written.
    if (memid == MEMBERID_NIL) {
      name = description_->name();
    } else if (const DispatchMember* member = description_->FindId(memid)) {
      name = member->name;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (pBstrDocString) *pBstrDocString = nullptr;
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    // Each output is optional. The name is allocated last, so a failure leaves nothing else to
    // free.
    if (pBstrName) {
      *pBstrName = SysAllocString(name ? name : L"");
      if (!*pBstrName) return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  // No description is ever handed out here or by GetVarDesc, which is why the matching release
  // methods have nothing to do.
  STDMETHODIMP GetFuncDesc(UINT, FUNCDESC** ppFuncDesc) override {
    if (ppFuncDesc) *ppFuncDesc = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetVarDesc(UINT, VARDESC** ppVarDesc) override {
    if (ppVarDesc) *ppVarDesc = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetRefTypeOfImplType(UINT, HREFTYPE*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetRefTypeInfo(HREFTYPE, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID, PVOID* ppvObj) override {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetMops(MEMBERID, BSTR* pBstrMops) override {
    if (pBstrMops) *pBstrMops = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainingTypeLib(ITypeLib** ppTLib, UINT*) override {
    if (ppTLib) *ppTLib = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC*) override {}
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC*) override {}

 private:
  // Private, so outside code cannot delete the object directly or place it on the stack.
  ~DescriptionTypeInfo() override = default;

  // Borrowed, not owned: the description must outlive every type info created over it.
  const TypeDescription* const description_;
};

}  // namespace

// *ppTInfo is set to NULL before the description is checked, so on E_INVALIDARG and E_OUTOFMEMORY
// the caller finds NULL there.
HRESULT CreateTypeInfo(const TypeDescription* description,
                       ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  if (!description) return E_INVALIDARG;
  *ppTInfo = new (std::nothrow) DescriptionTypeInfo(description);
  return *ppTInfo ? S_OK : E_OUTOFMEMORY;
}

}  // namespace winapi
