/*
 * Implements the disc eraser object: it stores a recorder with its drive, a client name and the
 * full-erase flag, answers questions about the medium and runs the erase. put_Recorder resolves
 * the caller's interface to a shared optical::Device once, and the media properties and EraseMedia
 * then work on that device. mutex_ guards the stored settings and is let go before the drive is
 * called, while erasing_ turns away setters and a second erase. A client sets a recorder and a
 * client name first; EraseMedia then stays in the drive's Erase call, whose progress reaches the
 * event sinks through Report.
 */
#include "disc_format_erase.h"

#include <algorithm>
#include <new>
#include <vector>

#include <winapi/clock.h>
#include <winapi/imapi2_classes.h>
#include <winapi/optical/profiles.h>

#include "automation_values.h"
#include "disc_format_data.h"
#include "disc_recorder.h"
#include "drive_results.h"

namespace winapi {
namespace imapi2 {
namespace {

using optical::DriveResult;

// Our own numbering: no published one was available to us.
const DispatchMember kEraseMembers[] = {
    {L"FullErase", 0x101, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0, nullptr, VT_BOOL},
    {L"ClientName", 0x103, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0, nullptr, VT_BSTR},
    {L"EraseMedia", 0x201, DISPATCH_METHOD, 0, nullptr, VT_EMPTY},
};
const TypeDescription kEraseDescription(IID_IDiscFormat2Erase, L"IDiscFormat2Erase",
                                        kEraseMembers,
                                        sizeof(kEraseMembers) / sizeof(kEraseMembers[0]));

// Null covers two cases that the callers treat alike: the interface is null or not one of our
// DiscRecorder objects, or it is ours but InitializeDiscRecorder has not bound a drive to it yet.
std::shared_ptr<optical::Device> DriveOf(IDiscRecorder2* recorder) {
  DiscRecorder* ours = DiscRecorder::FromInterface(recorder);
  return ours != nullptr ? ours->drive() : nullptr;
}

// Being rewritable is not enough: the drive must also list this very profile, so a rewritable disc
// of a kind the drive does not list gives false.
bool Erasable(const optical::Device& drive, optical::Profile profile) {
  const auto& profiles = drive.supported_profiles();
  return optical::IsRewritableProfile(profile) &&
         std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

bool DriveErasesAnything(const optical::Device& drive) {
  const auto& profiles = drive.supported_profiles();
  return std::any_of(profiles.begin(), profiles.end(), optical::IsRewritableProfile);
}

// Picks out the results that have a code of their own for erasing and leaves the rest to
// FromDriveResult. An active session and a drive in use share one code, so a client cannot tell
// them apart.
HRESULT FromEraseResult(DriveResult result) {
  switch (result) {
    case DriveResult::kOk:
      return S_OK;
    case DriveResult::kSessionActive:
    case DriveResult::kInUse:
      return E_IMAPI_ERASE_RECORDER_IN_USE;
    case DriveResult::kMediumIncompatible:
      return E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE;
    case DriveResult::kWriteFailed:
      return E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND;
    default:
      return FromDriveResult(result);
  }
}

}  // namespace

DiscFormatErase::DiscFormatErase()
    : DispatchImpl<IDiscFormat2Erase>(kEraseDescription),
      events_(this, IID_DDiscFormat2EraseEvents, /*dispinterface=*/true) {}

DiscFormatErase::~DiscFormatErase() = default;

STDMETHODIMP DiscFormatErase::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // The class has two bases that derive from IUnknown. COM wants one pointer value for an object's
  // IUnknown, so it must come from the same base each time, here IDiscFormat2Erase.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, IID_IDiscFormat2) || IsEqualIID(riid, IID_IDiscFormat2Erase)) {
    *ppv = static_cast<IDiscFormat2Erase*>(this);
  } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
    *ppv = static_cast<IConnectionPointContainer*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) DiscFormatErase::AddRef() { return references_.Increment(); }

STDMETHODIMP_(ULONG) DiscFormatErase::Release() {
  // The count is kept in a local because references_ is gone once the object is deleted.
  const ULONG left = references_.Decrement();
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP DiscFormatErase::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  return EnumConnectionPointsOf(&events_, ppEnum);
}

STDMETHODIMP DiscFormatErase::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  return FindConnectionPointOf(&events_, riid, ppCP);
}

// Returns a copy of the pointer taken under the lock. The copy keeps the device alive for the
// caller even if put_Recorder replaces drive_ meanwhile.
std::shared_ptr<optical::Device> DiscFormatErase::Drive() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return drive_;
}

// A null return goes with a failure in *hr, and a drive with S_OK. The medium is read after
// Drive() has released the lock, so a slow drive does not hold up the other properties.
std::shared_ptr<optical::Device> DiscFormatErase::MediumDrive(optical::MediumInfo* medium,
                                                             HRESULT* hr) const {
  std::shared_ptr<optical::Device> drive = Drive();
  if (!drive) {
    *hr = E_IMAPI_RECORDER_REQUIRED;
    return nullptr;
  }
  *medium = drive->Medium();
  if (!medium->present) {
    *hr = E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    return nullptr;
  }
  *hr = S_OK;
  return drive;
}

STDMETHODIMP DiscFormatErase::IsRecorderSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  if (recorder == nullptr) return E_INVALIDARG;
  // A recorder that is not ours or has no drive yields VARIANT_FALSE with S_OK here, whereas
  // put_Recorder refuses the same recorder with an error.
  std::shared_ptr<optical::Device> drive = DriveOf(recorder);
  *value = ToVariantBool(drive && DriveErasesAnything(*drive));
  return S_OK;
}

STDMETHODIMP DiscFormatErase::IsCurrentMediaSupported(IDiscRecorder2* recorder,
                                                      VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  if (recorder == nullptr) return E_INVALIDARG;
  std::shared_ptr<optical::Device> drive = DriveOf(recorder);
  // Without a drive an empty MediumInfo stands in. The test below checks the drive first, so
  // *drive is not touched when it is null.
  const optical::MediumInfo medium = drive ? drive->Medium() : optical::MediumInfo();
  *value = ToVariantBool(drive && medium.present && Erasable(*drive, medium.profile));
  return S_OK;
}

STDMETHODIMP DiscFormatErase::get_MediaPhysicallyBlank(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  *value = ToVariantBool(medium.state == optical::MediumState::kBlank);
  return S_OK;
}

STDMETHODIMP DiscFormatErase::get_MediaHeuristicallyBlank(VARIANT_BOOL* value) {
  return get_MediaPhysicallyBlank(value);
}

STDMETHODIMP DiscFormatErase::get_SupportedMediaTypes(SAFEARRAY** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  std::shared_ptr<optical::Device> drive = Drive();
  if (!drive) return E_IMAPI_RECORDER_REQUIRED;
  std::vector<LONG> types;
  for (optical::Profile profile : drive->supported_profiles()) {
    if (!optical::IsRewritableProfile(profile)) continue;
    const LONG type = PhysicalTypeOf(profile);
    // Types without a known mapping are left out, and so are repeats: if two rewritable profiles
    // map to the same type, the first adds it and the second finds it there.
    if (type != IMAPI_MEDIA_TYPE_UNKNOWN &&
        std::find(types.begin(), types.end(), type) == types.end()) {
      types.push_back(type);
    }
  }
  return ReturnLongs(types, value);
}

STDMETHODIMP DiscFormatErase::put_Recorder(IDiscRecorder2* value) {
  if (erasing_) return E_IMAPI_ERASE_RECORDER_IN_USE;
  std::shared_ptr<optical::Device> drive = DriveOf(value);
  if (!drive || !DriveErasesAnything(*drive)) return E_IMAPI_ERASE_RECORDER_NOT_SUPPORTED;
  // Both members change under one lock, so the recorder that get_Recorder returns and the drive
  // used for erasing belong together.
  std::lock_guard<std::mutex> hold(mutex_);
  recorder_ = ComPtr<IDiscRecorder2>(value);
  drive_ = std::move(drive);
  return S_OK;
}

STDMETHODIMP DiscFormatErase::get_Recorder(IDiscRecorder2** value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  *value = nullptr;
  if (!recorder_) return E_IMAPI_RECORDER_REQUIRED;
  return recorder_.CopyTo(value);
}

STDMETHODIMP DiscFormatErase::put_FullErase(VARIANT_BOOL value) {
  if (erasing_) return E_IMAPI_ERASE_RECORDER_IN_USE;
  std::lock_guard<std::mutex> hold(mutex_);
  // Any non-zero value counts as true, so a caller passing 1 instead of VARIANT_TRUE (-1) still
  // gets a full erase.
  full_erase_ = value != VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP DiscFormatErase::get_FullErase(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  *value = ToVariantBool(full_erase_);
  return S_OK;
}

STDMETHODIMP DiscFormatErase::get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  *value = PhysicalTypeOf(medium.profile);
  return S_OK;
}

STDMETHODIMP DiscFormatErase::put_ClientName(BSTR value) {
  if (erasing_) return E_IMAPI_ERASE_RECORDER_IN_USE;
  // Null and empty names are refused here, so the assignment below does not see a null pointer,
  // and a name once set can be replaced but not cleared.
  if (!IsValidClientName(value)) return E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID;
  std::lock_guard<std::mutex> hold(mutex_);
  client_name_ = value;
  return S_OK;
}

STDMETHODIMP DiscFormatErase::get_ClientName(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  return ReturnText(client_name_, value);
}

void DiscFormatErase::Report(LONG elapsed, LONG expected) {
  // Automation passes arguments last first.
  VARIANTARG argv[3];
  for (VARIANTARG& arg : argv) VariantInit(&arg);
  argv[0].vt = VT_I4;
  argv[0].lVal = expected;
  argv[1].vt = VT_I4;
  argv[1].lVal = elapsed;
  // The pointer is only lent for the call: no reference is taken, so the array must not go through
  // VariantClear, which would release one.
  argv[2].vt = VT_DISPATCH;
  argv[2].pdispVal = static_cast<IDiscFormat2Erase*>(this);
  DISPPARAMS params = {argv, nullptr, 3, 0};
  events_.FireDispatch(DISPID_IDISCFORMAT2ERASEEVENTS_UPDATE, &params);
}

STDMETHODIMP DiscFormatErase::EraseMedia() {
  std::shared_ptr<optical::Device> drive;
  bool full;
  {
    // The settings are copied to locals so that the lock is free during the erase. Sinks may then
    // read properties from inside Update without a deadlock.
    std::lock_guard<std::mutex> hold(mutex_);
    if (!drive_) return E_IMAPI_RECORDER_REQUIRED;
    if (client_name_.empty()) return E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID;
    drive = drive_;
    full = full_erase_;
  }
  // Testing and setting in one step lets just one of two racing callers through. The early returns
  // above come before it, so they have no flag to reset.
  if (erasing_.exchange(true)) return E_IMAPI_ERASE_RECORDER_IN_USE;
  const uint64_t started = clock::MonotonicMilliseconds();
  // Seconds as the interface counts them; the expected total follows from
  // how far the drive says it is.
  auto progress = [&](int percent) {
    const uint64_t ms = clock::MonotonicMilliseconds() - started;
    const LONG elapsed = static_cast<LONG>(ms / 1000);
    LONG expected = 0;
    if (percent >= 100) {
      expected = elapsed;
    } else if (percent > 0) {
      // Scales the time so far up to 100 percent and rounds up to whole seconds. At 12500 ms and
      // 30 percent, 12500 * 100 / 30 is 41666, plus 999 is 42665, which gives 42 seconds; elapsed
      // is cut down to 12.
      expected = static_cast<LONG>((ms * 100 / static_cast<uint64_t>(percent) + 999) / 1000);
    }
    Report(elapsed, expected);
  };
  const HRESULT hr = FromEraseResult(drive->Erase(full, progress));
  // Cleared only after Erase has returned, so a sink that calls a setter from its last progress
  // event is still refused.
  erasing_ = false;
  return hr;
}

HRESULT DiscFormatErase::InvokeMember(const DispatchMember& member, WORD kind, VARIANT* args,
                                      UINT /*count*/, VARIANT* out) {
  switch (member.dispid) {
    case 0x101:
      // One dispid serves both directions, so the kind of call decides between setter and getter.
      if (kind == DISPATCH_PROPERTYPUT) return put_FullErase(args[0].boolVal);
      out->vt = VT_BOOL;
      return get_FullErase(&out->boolVal);
    case 0x103:
      if (kind == DISPATCH_PROPERTYPUT) return put_ClientName(args[0].bstrVal);
      {
        const HRESULT hr = get_ClientName(&out->bstrVal);
        // The type is set only after success, so a failed read does not mark the variant as
        // holding a string.
        if (SUCCEEDED(hr)) out->vt = VT_BSTR;
        return hr;
      }
    case 0x201:
      return EraseMedia();
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace imapi2

HRESULT CreateMsftDiscFormat2Erase(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return HandOut(new (std::nothrow) imapi2::DiscFormatErase(), riid, ppv);
}

}  // namespace winapi
