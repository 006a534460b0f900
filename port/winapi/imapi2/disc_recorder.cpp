/*
 * Implements the recorder object, which binds to one drive by its unique id, passes tray and MCN
 * requests on to it and reports its properties. InitializeDiscRecorder must succeed first; until
 * then BoundDrive makes the other calls fail with E_UNEXPECTED. mutex_ guards the object's drive
 * pointer, while exclusive access is kept in one map for the whole process under HoldsMutex, and
 * the two locks are not held together. EjectMedia and CloseTray consult that map; acquiring,
 * releasing, binding anew and destroying a recorder change it. Automation calls reach the same
 * methods through InvokeMember.
 */
#include "disc_recorder.h"

#include <map>
#include <vector>

#include <winapi/imapi2_classes.h>
#include <winapi/optical/devices.h>

#include "automation_values.h"
#include "drive_results.h"

namespace winapi {
namespace imapi2 {
namespace {

// Who holds exclusive access to which drive (by unique id). Recorder
// objects are many and short-lived, the drive is one, so the hold lives here
// rather than in any object.
struct ExclusiveHold {
  // Serves only as an identity to compare with and is not dereferenced. It holds no reference, so
  // a recorder must remove its entries before it dies.
  const DiscRecorder* holder = nullptr;
  std::wstring client;
};

std::mutex& HoldsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers must hold HoldsMutex for as long as they use the map or an iterator into it. The map is
// never deleted, so a recorder destroyed late in process exit still finds it.
std::map<std::wstring, ExclusiveHold>& Holds() {
  static auto* holds = new std::map<std::wstring, ExclusiveHold>();
  return *holds;
}

// Our own numbering: methods from 0x100, properties from 0x200.
const VARTYPE kTextParam[] = {VT_BSTR};
const VARTYPE kAcquireParams[] = {VT_BOOL, VT_BSTR};
const DispatchMember kRecorderMembers[] = {
    {L"EjectMedia", 0x100, DISPATCH_METHOD, 0, nullptr, VT_EMPTY},
    {L"CloseTray", 0x101, DISPATCH_METHOD, 0, nullptr, VT_EMPTY},
    {L"AcquireExclusiveAccess", 0x102, DISPATCH_METHOD, 2, kAcquireParams,
     VT_EMPTY},
    {L"ReleaseExclusiveAccess", 0x103, DISPATCH_METHOD, 0, nullptr, VT_EMPTY},
    {L"DisableMcn", 0x104, DISPATCH_METHOD, 0, nullptr, VT_EMPTY},
    {L"EnableMcn", 0x105, DISPATCH_METHOD, 0, nullptr, VT_EMPTY},
    {L"InitializeDiscRecorder", 0x106, DISPATCH_METHOD, 1, kTextParam,
     VT_EMPTY},
    {L"ActiveDiscRecorder", DISPID_VALUE, DISPATCH_PROPERTYGET, 0, nullptr,
     VT_EMPTY},
    {L"VendorId", 0x201, DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"ProductId", 0x202, DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"ProductRevision", 0x203, DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"VolumeName", 0x204, DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"DeviceCanLoadMedia", 0x206, DISPATCH_PROPERTYGET, 0, nullptr,
     VT_EMPTY},
    {L"ExclusiveAccessOwner", 0x20D, DISPATCH_PROPERTYGET, 0, nullptr,
     VT_EMPTY},
};
const TypeDescription kRecorderDescription(
    IID_IDiscRecorder2, L"IDiscRecorder2", kRecorderMembers,
    sizeof(kRecorderMembers) / sizeof(kRecorderMembers[0]));

// Turns each profile into its number, in the same order, as the array of LONG handed to clients
// needs.
std::vector<LONG> ToLongs(const std::vector<optical::Profile>& profiles) {
  return std::vector<LONG>(profiles.begin(), profiles.end());
}

}  // namespace

// Shared by the recorder and the eraser. A null BSTR counts as an empty string in COM, and both
// are refused.
bool IsValidClientName(const wchar_t* name) {
  if (name == nullptr || name[0] == L'\0') return false;
  size_t length = 0;
  for (const wchar_t* p = name; *p != L'\0'; ++p, ++length) {
    const wchar_t c = *p;
    // The ranges are spelled out, so the answer does not depend on the locale: "Disc_Tool (2)"
    // passes, while a name with an accented letter or a slash does not.
    const bool ok = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                    (c >= L'0' && c <= L'9') || c == L' ' || c == L'.' ||
                    c == L'_' || c == L'-' || c == L'(' || c == L')';
    if (!ok) return false;
  }
  // A name of 63 characters passes and one of 64 fails; the terminator is not counted.
  return length <= 63;
}

DiscRecorder::DiscRecorder() : RecorderObject(kRecorderDescription) {}

// Without this the map would keep a pointer to a dead object and the drive would stay locked to
// other recorders until one of them forced its way in.
DiscRecorder::~DiscRecorder() { GiveUpExclusiveAccess(); }

// The cast gives null both for a null pointer and for another implementation of the interface, so
// callers must check the result.
DiscRecorder* DiscRecorder::FromInterface(IDiscRecorder2* recorder) {
  return dynamic_cast<DiscRecorder*>(recorder);
}

std::shared_ptr<optical::Device> DiscRecorder::drive() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return drive_;
}

std::shared_ptr<optical::Device> DiscRecorder::BoundDrive(HRESULT* hr) const {
  std::shared_ptr<optical::Device> bound = drive();
  *hr = bound ? S_OK : E_UNEXPECTED;
  return bound;
}

// Passes when nobody holds the drive or this very object does. The holder is the object and not
// the client name, so two recorders opened under the same name still lock each other out.
HRESULT DiscRecorder::CheckNotLockedByOther(const optical::Device& drive) const {
  std::lock_guard<std::mutex> hold(HoldsMutex());
  auto it = Holds().find(drive.unique_id());
  if (it != Holds().end() && it->second.holder != this) {
    return E_IMAPI_RECORDER_LOCKED;
  }
  return S_OK;
}

// Searches by holder instead of by the bound drive, so it needs neither drive_ nor mutex_ and does
// nothing when this object holds no drive. erase returns the next iterator, hence the loop
// advances by hand only in the other branch.
void DiscRecorder::GiveUpExclusiveAccess() {
  std::lock_guard<std::mutex> hold(HoldsMutex());
  for (auto it = Holds().begin(); it != Holds().end();) {
    if (it->second.holder == this) {
      it = Holds().erase(it);
    } else {
      ++it;
    }
  }
}

STDMETHODIMP DiscRecorder::EjectMedia() {
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  hr = CheckNotLockedByOther(*drive);
  if (FAILED(hr)) return hr;
  const optical::DriveResult result = drive->Eject();
  // A drive that is burning keeps its tray shut.
  if (result == optical::DriveResult::kSessionActive) {
    return E_IMAPI_RECORDER_MEDIA_BUSY;
  }
  return FromDriveResult(result);
}

STDMETHODIMP DiscRecorder::CloseTray() {
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  hr = CheckNotLockedByOther(*drive);
  if (FAILED(hr)) return hr;
  return FromDriveResult(drive->CloseTray());
}

STDMETHODIMP DiscRecorder::AcquireExclusiveAccess(VARIANT_BOOL force,
                                                  BSTR clientName) {
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  if (!IsValidClientName(clientName)) {
    return E_IMAPI_RECORDER_CLIENT_NAME_IS_NOT_VALID;
  }
  std::lock_guard<std::mutex> hold(HoldsMutex());
  // Indexing creates an entry with a null holder if there was none. The drive and the name are
  // checked before this point, so a new entry is always filled in below and no empty one is left
  // to look like a lock.
  ExclusiveHold& entry = Holds()[drive->unique_id()];
  // If A holds the drive, B gets E_IMAPI_RECORDER_LOCKED without force and takes over with it; a
  // later release by A finds no entry of its own and leaves B's alone.
  if (entry.holder != nullptr && entry.holder != this && force == VARIANT_FALSE) {
    return E_IMAPI_RECORDER_LOCKED;
  }
  // Holds are not counted: acquiring again only replaces the client name, and a single release
  // ends the hold.
  entry.holder = this;
  entry.client = clientName;
  return S_OK;
}

STDMETHODIMP DiscRecorder::ReleaseExclusiveAccess() {
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  // Succeeds even when this object held nothing.
  GiveUpExclusiveAccess();
  return S_OK;
}

STDMETHODIMP DiscRecorder::DisableMcn() {
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  drive->SetMcnEnabled(false);
  return S_OK;
}

STDMETHODIMP DiscRecorder::EnableMcn() {
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  drive->SetMcnEnabled(true);
  return S_OK;
}

STDMETHODIMP DiscRecorder::InitializeDiscRecorder(BSTR recorderUniqueId) {
  if (recorderUniqueId == nullptr || recorderUniqueId[0] == L'\0') {
    return E_INVALIDARG;
  }
  std::shared_ptr<optical::Device> found =
      optical::FindDeviceById(recorderUniqueId);
  if (!found) return E_INVALIDARG;
  // The new drive is found and initialized before anything is given up, so a failure leaves the
  // earlier binding and any exclusive hold as they were.
  const HRESULT hr = FromDriveResult(found->Initialize());
  if (FAILED(hr)) return hr;
  // The hold belongs to the earlier binding and must not outlive it. Binding to the same drive
  // again drops it too, so the client has to acquire access anew.
  GiveUpExclusiveAccess();
  std::lock_guard<std::mutex> hold(mutex_);
  drive_ = std::move(found);
  return S_OK;
}

// Like the other text properties, this clears the output before looking for the drive, so a
// recorder that is not bound returns an error together with a null string.
STDMETHODIMP DiscRecorder::get_ActiveDiscRecorder(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  return drive ? ReturnText(drive->unique_id(), value) : hr;
}

STDMETHODIMP DiscRecorder::get_VendorId(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  return drive ? ReturnText(drive->vendor(), value) : hr;
}

STDMETHODIMP DiscRecorder::get_ProductId(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  return drive ? ReturnText(drive->product(), value) : hr;
}

STDMETHODIMP DiscRecorder::get_ProductRevision(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  return drive ? ReturnText(drive->revision(), value) : hr;
}

STDMETHODIMP DiscRecorder::get_VolumeName(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  return drive ? ReturnText(drive->volume_path(), value) : hr;
}

STDMETHODIMP DiscRecorder::get_VolumePathNames(SAFEARRAY** folders) {
  if (folders == nullptr) return E_POINTER;
  *folders = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  return drive ? ReturnTexts({drive->volume_path()}, folders) : hr;
}

STDMETHODIMP DiscRecorder::get_DeviceCanLoadMedia(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  *value = ToVariantBool(drive->can_load());
  return S_OK;
}

STDMETHODIMP DiscRecorder::get_LegacyDeviceNumber(LONG* legacyDeviceNumber) {
  if (legacyDeviceNumber == nullptr) return E_POINTER;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  // The number is the drive's place in the device list: with three devices and the second one
  // bound, the loop passes one entry and stops at 1.
  LONG number = 0;
  for (const auto& each : optical::ListDevices()) {
    if (each->unique_id() == drive->unique_id()) break;
    ++number;
  }
  *legacyDeviceNumber = number;
  return S_OK;
}

STDMETHODIMP DiscRecorder::get_SupportedFeaturePages(SAFEARRAY** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  // A bound drive gives an empty array and not an error, so clients can loop over it; the
  // properties that forward here behave the same.
  return drive ? ReturnLongs({}, value) : hr;
}

STDMETHODIMP DiscRecorder::get_CurrentFeaturePages(SAFEARRAY** value) {
  return get_SupportedFeaturePages(value);
}

STDMETHODIMP DiscRecorder::get_SupportedProfiles(SAFEARRAY** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  return drive ? ReturnLongs(ToLongs(drive->supported_profiles()), value) : hr;
}

STDMETHODIMP DiscRecorder::get_CurrentProfiles(SAFEARRAY** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  return drive ? ReturnLongs(ToLongs(drive->CurrentProfiles()), value) : hr;
}

STDMETHODIMP DiscRecorder::get_SupportedModePages(SAFEARRAY** value) {
  return get_SupportedFeaturePages(value);
}

STDMETHODIMP DiscRecorder::get_ExclusiveAccessOwner(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  auto drive = BoundDrive(&hr);
  if (!drive) return hr;
  std::wstring owner;
  {
    // The name is copied out under the lock because another recorder may change or erase the entry
    // at once afterwards. With no holder the text stays empty.
    std::lock_guard<std::mutex> hold(HoldsMutex());
    auto it = Holds().find(drive->unique_id());
    if (it != Holds().end()) owner = it->second.client;
  }
  return ReturnText(owner, value);
}

HRESULT DiscRecorder::InvokeMember(const DispatchMember& member, WORD,
                                   VARIANT* args, UINT, VARIANT* result) {
  // Takes the value when the caller passes no result variant, and is cleared at the end so that a
  // string written to it is freed.
  VARIANT ignored;
  VariantInit(&ignored);
  VARIANT* out = result != nullptr ? result : &ignored;
  HRESULT hr = E_UNEXPECTED;
  // Shared path for the text properties: it marks the variant as a string, lets the getter fill it
  // and sets the mark back to empty on failure, so no unset string is freed later.
  auto text = [&](HRESULT (DiscRecorder::*get)(BSTR*)) {
    out->vt = VT_BSTR;
    hr = (this->*get)(&out->bstrVal);
    if (FAILED(hr)) out->vt = VT_EMPTY;
  };
  switch (member.dispid) {
    case 0x100: hr = EjectMedia(); break;
    case 0x101: hr = CloseTray(); break;
    // The arguments are read in the order of kAcquireParams, the force flag first and then the
    // client name.
    case 0x102: hr = AcquireExclusiveAccess(args[0].boolVal, args[1].bstrVal); break;
    case 0x103: hr = ReleaseExclusiveAccess(); break;
    case 0x104: hr = DisableMcn(); break;
    case 0x105: hr = EnableMcn(); break;
    case 0x106: hr = InitializeDiscRecorder(args[0].bstrVal); break;
    case DISPID_VALUE: text(&DiscRecorder::get_ActiveDiscRecorder); break;
    case 0x201: text(&DiscRecorder::get_VendorId); break;
    case 0x202: text(&DiscRecorder::get_ProductId); break;
    case 0x203: text(&DiscRecorder::get_ProductRevision); break;
    case 0x204: text(&DiscRecorder::get_VolumeName); break;
    case 0x206:
      out->vt = VT_BOOL;
      hr = get_DeviceCanLoadMedia(&out->boolVal);
      break;
    case 0x20D: text(&DiscRecorder::get_ExclusiveAccessOwner); break;
  }
  VariantClear(&ignored);
  return hr;
}

}  // namespace imapi2

// The new object has no drive yet; the client has to call InitializeDiscRecorder with an id such
// as those the disc master lists.
HRESULT CreateMsftDiscRecorder2(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return HandOut(new (std::nothrow) imapi2::DiscRecorder(), riid, ppv);
}

}  // namespace winapi
