// Stand-ins for the disc recording objects where the emulated drives cannot
// show a case: a recorder whose answers a test sets, a format object that
// counts CancelWrite, and a progress report with fixed values.
#ifndef ZARAZOD_TESTS_UNIT_IMAPI_WRITER_FAKES_H_
#define ZARAZOD_TESTS_UNIT_IMAPI_WRITER_FAKES_H_

#include <objbase.h>
#include <oleauto.h>
#include <imapi2.h>

#include <optional>
#include <string>
#include <vector>

namespace zzwriter {

// IUnknown over a list of IIDs (IUnknown always) and IDispatch without
// type information. Counted; deletes itself at 0.
template <class Interface>
class FakeObject : public Interface {
 public:
  // The list must name the base interfaces a caller may ask for as well, since QueryInterface
  // compares IIDs and does not look at inheritance.
  explicit FakeObject(std::vector<IID> iids) : iids_(std::move(iids)) {}
  // Virtual, so that the `delete this` in Release also destroys the members of the derived fake.
  virtual ~FakeObject() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    bool found = IsEqualIID(riid, IID_IUnknown);
    for (const IID& iid : iids_) found = found || IsEqualIID(riid, iid);
    // The output is already null here, so a refused caller holds no stale pointer.
    if (!found) return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    // The pointer handed out carries its own reference, which the caller has to release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local, because the members are gone once the object has deleted itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    // A count of 0 tells automation clients that there is no type information to ask for.
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID,
                             DISPID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                      EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // Lets a test find references that were kept: back at 1 means that only the creator's own is
  // left.
  ULONG references() const { return references_; }

 private:
  std::vector<IID> iids_;
  // The creator holds the first reference. A fake therefore has to be made with new and ended with
  // Release, not with delete.
  ULONG references_ = 1;
};

// One element of a profile array: a value and the variant type it is
// stored with (VT_I4 normally).
struct ProfileElement {
  LONG value;
  // With this default, {0x10} is an ordinary element, while {0x41, VT_I2} is one that readers of
  // the array should skip.
  VARTYPE type = VT_I4;
};
// A vector of variants; VT_BSTR elements hold the value as text.
SAFEARRAY* MakeProfileArray(const std::vector<ProfileElement>& elements);

// A recorder that a test sets up through its public fields before handing it over. It answers for
// identity, volume paths, profiles and loading; the remaining recorder calls return E_NOTIMPL, so
// tests of the tray or of exclusive access need an emulated drive.
class FakeRecorder final : public FakeObject<IDiscRecorder2> {
 public:
  FakeRecorder() : FakeObject({IID_IDispatch, IID_IDiscRecorder2}) {}

  // nullopt: the call fails and gives no text.
  std::optional<std::wstring> vendor = L"V", product = L"P", revision = L"R";
  // Empty unless a test fills it, and a writer built on such a recorder gets no drive letter.
  std::vector<std::wstring> volume_paths;
  std::vector<ProfileElement> supported, current;
  // Makes get_SupportedProfiles fail and give a null array; get_CurrentProfiles is not affected.
  bool supported_fails = false;

  STDMETHODIMP get_VendorId(BSTR* value) override { return Text(vendor, value); }
  STDMETHODIMP get_ProductId(BSTR* value) override {
    return Text(product, value);
  }
  STDMETHODIMP get_ProductRevision(BSTR* value) override {
    return Text(revision, value);
  }
  STDMETHODIMP get_VolumePathNames(SAFEARRAY** value) override;
  // Each successful call builds a new array from the field, which belongs to the caller. Changing
  // `supported` later shows up in the next call, not in arrays already given out.
  STDMETHODIMP get_SupportedProfiles(SAFEARRAY** value) override {
    *value = nullptr;
    if (supported_fails) return E_FAIL;
    *value = MakeProfileArray(supported);
    return S_OK;
  }
  STDMETHODIMP get_CurrentProfiles(SAFEARRAY** value) override {
    *value = MakeProfileArray(current);
    return S_OK;
  }
  // Fixed to true; a drive that cannot load its medium is shown with an emulated drive's can_load
  // instead.
  STDMETHODIMP get_DeviceCanLoadMedia(VARIANT_BOOL* value) override {
    *value = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP EjectMedia() override { return E_NOTIMPL; }
  STDMETHODIMP CloseTray() override { return E_NOTIMPL; }
  STDMETHODIMP AcquireExclusiveAccess(VARIANT_BOOL, BSTR) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ReleaseExclusiveAccess() override { return E_NOTIMPL; }
  STDMETHODIMP DisableMcn() override { return E_NOTIMPL; }
  STDMETHODIMP EnableMcn() override { return E_NOTIMPL; }
  STDMETHODIMP InitializeDiscRecorder(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_ActiveDiscRecorder(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_VolumeName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LegacyDeviceNumber(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_SupportedFeaturePages(SAFEARRAY**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_CurrentFeaturePages(SAFEARRAY**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_SupportedModePages(SAFEARRAY**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_ExclusiveAccessOwner(BSTR*) override { return E_NOTIMPL; }

 private:
  // Shared by the three identity getters. The output is cleared first, so a failing getter still
  // leaves a valid null BSTR. An empty text is not a failure: L"" succeeds with an empty string,
  // and only nullopt gives E_FAIL. The caller frees the string.
  static HRESULT Text(const std::optional<std::wstring>& text, BSTR* value) {
    *value = nullptr;
    if (!text) return E_FAIL;
    *value = SysAllocString(text->c_str());
    return S_OK;
  }
};

// A format object that answers only CancelWrite, and counts it.
class FakeFormat final : public FakeObject<IDiscFormat2Data> {
 public:
  // `as_format`: whether it answers IDiscFormat2Data at all.
  explicit FakeFormat(bool as_format = true)
      : FakeObject(as_format ? std::vector<IID>{IID_IDispatch, IID_IDiscFormat2,
                                                IID_IDiscFormat2Data}
                             : std::vector<IID>{IID_IDispatch}) {}
  // Read directly by tests; stays 0 for as long as CancelWrite has not been reached.
  int cancels = 0;

  // The only format call that succeeds. When the object is built with `as_format` false,
  // QueryInterface refuses the format interfaces, so a caller that asks for them first never gets
  // here.
  STDMETHODIMP CancelWrite() override {
    ++cancels;
    return S_OK;
  }
  // From here on the calls return E_NOTIMPL and leave their outputs untouched, so a caller must
  // check the result before it reads a value.
  STDMETHODIMP IsRecorderSupported(IDiscRecorder2*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP IsCurrentMediaSupported(IDiscRecorder2*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MediaPhysicallyBlank(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MediaHeuristicallyBlank(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_SupportedMediaTypes(SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHODIMP put_Recorder(IDiscRecorder2*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Recorder(IDiscRecorder2**) override { return E_NOTIMPL; }
  STDMETHODIMP put_BufferUnderrunFreeDisabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_BufferUnderrunFreeDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_PostgapAlreadyInImage(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_PostgapAlreadyInImage(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_CurrentMediaStatus(IMAPI_FORMAT2_DATA_MEDIA_STATE*) override { return E_NOTIMPL; }
  STDMETHODIMP get_WriteProtectStatus(IMAPI_MEDIA_WRITE_PROTECT_STATE*) override { return E_NOTIMPL; }
  STDMETHODIMP get_TotalSectorsOnMedia(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_FreeSectorsOnMedia(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NextWritableAddress(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_StartAddressOfPreviousSession(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LastWrittenAddressOfPreviousSession(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ForceMediaToBeClosed(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_ForceMediaToBeClosed(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ClientName(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_ClientName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_RequestedWriteSpeed(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_RequestedRotationTypeIsPureCAV(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_CurrentWriteSpeed(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_CurrentRotationTypeIsPureCAV(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_SupportedWriteSpeeds(SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHODIMP get_SupportedWriteSpeedDescriptors(SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHODIMP put_ForceOverwrite(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_ForceOverwrite(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MultisessionInterfaces(SAFEARRAY**) override { return E_NOTIMPL; }
  // No data is taken from the stream; a test that needs a real write uses an emulated drive.
  STDMETHODIMP Write(IStream*) override { return E_NOTIMPL; }
  STDMETHODIMP SetWriteSpeed(LONG, VARIANT_BOOL) override { return E_NOTIMPL; }
};

// One progress report with fixed values.
class FakeArgs final : public FakeObject<IDiscFormat2DataEventArgs> {
 public:
  // `as_args`: whether it answers IDiscFormat2DataEventArgs at all.
  FakeArgs(IMAPI_FORMAT2_DATA_WRITE_ACTION action, LONG start, LONG count,
           LONG last_written, LONG remaining = 0, LONG total = 0,
           bool as_args = true)
      : FakeObject(as_args ? std::vector<IID>{IID_IDispatch,
                                              IID_IWriteEngine2EventArgs,
                                              IID_IDiscFormat2DataEventArgs}
                           : std::vector<IID>{IID_IDispatch}),
        action_(action), start_(start), count_(count),
        last_written_(last_written), remaining_(remaining), total_(total) {}

  // Written out by hand because the action is an enumeration, while Give handles LONG values only.
  STDMETHODIMP get_CurrentAction(IMAPI_FORMAT2_DATA_WRITE_ACTION* v) override {
    *v = action_;
    return S_OK;
  }
  // The numbers are passed on exactly as the constructor got them, with no range check, so a test
  // can also report a zero count or a position before the start.
  STDMETHODIMP get_StartLba(LONG* v) override { return Give(start_, v); }
  STDMETHODIMP get_SectorCount(LONG* v) override { return Give(count_, v); }
  STDMETHODIMP get_LastWrittenLba(LONG* v) override {
    return Give(last_written_, v);
  }
  STDMETHODIMP get_RemainingTime(LONG* v) override {
    return Give(remaining_, v);
  }
  STDMETHODIMP get_TotalTime(LONG* v) override { return Give(total_, v); }
  // Values of the report that cannot be set here; asking for them fails and leaves the output as
  // it was.
  STDMETHODIMP get_LastReadLba(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_TotalSystemBuffer(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_UsedSystemBuffer(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_FreeSystemBuffer(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ElapsedTime(LONG*) override { return E_NOTIMPL; }

 private:
  static HRESULT Give(LONG value, LONG* out) {
    *out = value;
    return S_OK;
  }
  IMAPI_FORMAT2_DATA_WRITE_ACTION action_;
  // Set once by the constructor. One object is one moment of a write, so a test of rising progress
  // makes a new object for each step.
  LONG start_, count_, last_written_, remaining_, total_;
};

}  // namespace zzwriter

#endif  // ZARAZOD_TESTS_UNIT_IMAPI_WRITER_FAKES_H_
