/*
 * Serves one report of a write's progress as an automation object. CreateDataEventArgs copies a
 * WriteProgress into a new object, and callers read it through the typed getters or, by name or
 * DISPID, through IDispatch. The dispatch route checks a call against the member table and then
 * ends in InvokeMember, which calls the same getters. The copy never changes after construction,
 * so the getters need no lock.
 */
#include "data_event_args.h"

#include <winapi/com_object.h>
#include <winapi/type_description.h>

namespace winapi {
namespace imapi2 {
namespace {

// Each row is a read-only property without arguments, so the parameter types stay null and the put
// type is VT_EMPTY. A row added here also needs a case in InvokeMember; without one the name
// resolves but the call answers E_UNEXPECTED.
const DispatchMember kArgsMembers[] = {
    {L"StartLba", DISPID_IWRITEENGINE2EVENTARGS_STARTLBA, DISPATCH_PROPERTYGET,
     0, nullptr, VT_EMPTY},
    {L"SectorCount", DISPID_IWRITEENGINE2EVENTARGS_SECTORCOUNT,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"LastReadLba", DISPID_IWRITEENGINE2EVENTARGS_LASTREADLBA,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"LastWrittenLba", DISPID_IWRITEENGINE2EVENTARGS_LASTWRITTENLBA,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"TotalSystemBuffer", DISPID_IWRITEENGINE2EVENTARGS_TOTALSYSTEMBUFFER,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"UsedSystemBuffer", DISPID_IWRITEENGINE2EVENTARGS_USEDSYSTEMBUFFER,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"FreeSystemBuffer", DISPID_IWRITEENGINE2EVENTARGS_FREESYSTEMBUFFER,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"ElapsedTime", DISPID_IDISCFORMAT2DATAEVENTARGS_ELAPSEDTIME,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"RemainingTime", DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDREMAININGTIME,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"TotalTime", DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDTOTALTIME,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"CurrentAction", DISPID_IDISCFORMAT2DATAEVENTARGS_CURRENTACTION,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
};
// Holds a pointer to the table above rather than a copy. The count is computed from the array, so
// added rows are picked up without a second edit.
const TypeDescription kArgsDescription(
    IID_IDiscFormat2DataEventArgs, L"IDiscFormat2DataEventArgs", kArgsMembers,
    sizeof(kArgsMembers) / sizeof(kArgsMembers[0]));

using ArgsObject =
    ComObjectOn<DispatchImpl<IDiscFormat2DataEventArgs>,
                IDiscFormat2DataEventArgs, IID_IDispatch,
                IID_IWriteEngine2EventArgs, IID_IDiscFormat2DataEventArgs>;

class DataEventArgs final : public ArgsObject {
 public:
  explicit DataEventArgs(const WriteProgress& progress)
      : ArgsObject(kArgsDescription), progress_(progress) {}

  STDMETHODIMP get_StartLba(LONG* value) override {
    return Give(progress_.start_lba, value);
  }
  STDMETHODIMP get_SectorCount(LONG* value) override {
    return Give(progress_.sector_count, value);
  }
  STDMETHODIMP get_LastReadLba(LONG* value) override {
    return Give(progress_.last_read_lba, value);
  }
  STDMETHODIMP get_LastWrittenLba(LONG* value) override {
    return Give(progress_.last_written_lba, value);
  }
  STDMETHODIMP get_TotalSystemBuffer(LONG* value) override {
    return Give(progress_.total_system_buffer, value);
  }
  STDMETHODIMP get_UsedSystemBuffer(LONG* value) override {
    return Give(progress_.used_system_buffer, value);
  }
  // Derived rather than stored: with a buffer of 1000 bytes of which 300 are in use, it gives 700,
  // so the three buffer figures of one report add up.
  STDMETHODIMP get_FreeSystemBuffer(LONG* value) override {
    return Give(progress_.total_system_buffer - progress_.used_system_buffer,
                value);
  }
  STDMETHODIMP get_ElapsedTime(LONG* value) override {
    return Give(progress_.elapsed_time, value);
  }
  STDMETHODIMP get_RemainingTime(LONG* value) override {
    return Give(progress_.remaining_time, value);
  }
  STDMETHODIMP get_TotalTime(LONG* value) override {
    return Give(progress_.total_time, value);
  }
  STDMETHODIMP get_CurrentAction(
      IMAPI_FORMAT2_DATA_WRITE_ACTION* value) override {
    if (value == nullptr) return E_POINTER;
    *value = progress_.action;
    return S_OK;
  }

  // The kind and the arguments are ignored because the table lists nothing but property gets
  // without parameters, and DispatchInvoke refuses other calls before they come here.
  HRESULT InvokeMember(const DispatchMember& member, WORD, VARIANT*, UINT,
                       VARIANT* result) override {
    LONG value = 0;
    // Stays in place when a DISPID has no case below, so a gap between table and switch shows up
    // as an error rather than as a zero.
    HRESULT hr = E_UNEXPECTED;
    switch (member.dispid) {
      case DISPID_IWRITEENGINE2EVENTARGS_STARTLBA:
        hr = get_StartLba(&value);
        break;
      case DISPID_IWRITEENGINE2EVENTARGS_SECTORCOUNT:
        hr = get_SectorCount(&value);
        break;
      case DISPID_IWRITEENGINE2EVENTARGS_LASTREADLBA:
        hr = get_LastReadLba(&value);
        break;
      case DISPID_IWRITEENGINE2EVENTARGS_LASTWRITTENLBA:
        hr = get_LastWrittenLba(&value);
        break;
      case DISPID_IWRITEENGINE2EVENTARGS_TOTALSYSTEMBUFFER:
        hr = get_TotalSystemBuffer(&value);
        break;
      case DISPID_IWRITEENGINE2EVENTARGS_USEDSYSTEMBUFFER:
        hr = get_UsedSystemBuffer(&value);
        break;
      case DISPID_IWRITEENGINE2EVENTARGS_FREESYSTEMBUFFER:
        hr = get_FreeSystemBuffer(&value);
        break;
      case DISPID_IDISCFORMAT2DATAEVENTARGS_ELAPSEDTIME:
        hr = get_ElapsedTime(&value);
        break;
      case DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDREMAININGTIME:
        hr = get_RemainingTime(&value);
        break;
      case DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDTOTALTIME:
        hr = get_TotalTime(&value);
        break;
      case DISPID_IDISCFORMAT2DATAEVENTARGS_CURRENTACTION:
        // Read straight from the snapshot because get_CurrentAction writes through an enum pointer
        // and cannot take the LONG used here.
        value = progress_.action;
        hr = S_OK;
        break;
    }
    // A caller that wants no value passes a null result; the call then still reports the getter's
    // code. On failure the result keeps the VT_EMPTY it came with.
    if (SUCCEEDED(hr) && result != nullptr) {
      result->vt = VT_I4;
      result->lVal = value;
    }
    return hr;
  }

 private:
  // Private, so code outside the class can neither put an object on the stack nor delete one
  // through this type, which would bypass the reference count.
  ~DataEventArgs() override = default;

  // The shared body of the LONG getters: one place for the null check and the store.
  static HRESULT Give(LONG value, LONG* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }

  // A copy, not a reference: the writer can go on updating its own WriteProgress while a sink
  // still holds this object.
  const WriteProgress progress_;
};

}  // namespace

// The nothrow form of new gives null instead of an exception, which must not cross a COM boundary;
// the null then becomes E_OUTOFMEMORY.
HRESULT CreateDataEventArgs(const WriteProgress& progress, IDispatch** out) {
  if (out == nullptr) return E_POINTER;
  *out = new (std::nothrow) DataEventArgs(progress);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace imapi2
}  // namespace winapi
