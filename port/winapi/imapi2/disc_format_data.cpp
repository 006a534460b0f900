/*
 * Implements the properties, reference counting and scripted access of the object that writes data
 * discs. put_Recorder ties it to a drive, and members that need a drive answer
 * E_IMAPI_RECORDER_REQUIRED until then. Questions about the medium go through MediumDrive, which
 * takes a new snapshot per call and turns away busy and empty drives. Setters first check that no
 * write is running and then store under mutex_, which also guards the recorder and its drive.
 * Script calls arrive in InvokeMember, which forwards to the same methods as direct calls.
 */
#include "disc_format_data.h"

#include <algorithm>
#include <vector>

#include <winapi/imapi2_classes.h>
#include <winapi/optical/profiles.h>

#include "automation_values.h"
#include "disc_recorder.h"
#include "drive_results.h"

namespace winapi {
namespace imapi2 {
namespace {

using optical::MediumState;

// A small automation surface: the members a script would use to write a
// disc. Our own numbering where no published one was available.
const VARTYPE kRecorderParam[] = {VT_DISPATCH};
// The stream is accepted as any IUnknown; InvokeMember asks it for IStream before calling Write.
const VARTYPE kStreamParam[] = {VT_UNKNOWN};
// The numbers here are repeated as case labels in InvokeMember, so a row and its case must change
// together. The types matter there too: DispatchInvoke converts arguments to them first, which is
// why InvokeMember reads pdispVal, punkVal, boolVal or bstrVal without looking at vt.
const DispatchMember kFormatMembers[] = {
    {L"IsRecorderSupported", 0x800, DISPATCH_METHOD, 1, kRecorderParam,
     VT_EMPTY},
    {L"IsCurrentMediaSupported", 0x801, DISPATCH_METHOD, 1, kRecorderParam,
     VT_EMPTY},
    {L"MediaPhysicallyBlank", 0x700, DISPATCH_PROPERTYGET, 0, nullptr,
     VT_EMPTY},
    {L"CurrentMediaStatus", 0x106, DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"TotalSectorsOnMedia", DISPID_IDISCFORMAT2DATA_TOTALSECTORS,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"FreeSectorsOnMedia", DISPID_IDISCFORMAT2DATA_FREESECTORS,
     DISPATCH_PROPERTYGET, 0, nullptr, VT_EMPTY},
    {L"ForceMediaToBeClosed", DISPID_IDISCFORMAT2DATA_FORCEMEDIATOBECLOSED,
     DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0, nullptr, VT_BOOL},
    {L"ClientName", 0x110, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0,
     nullptr, VT_BSTR},
    {L"Write", DISPID_IDISCFORMAT2DATA_WRITE, DISPATCH_METHOD, 1, kStreamParam,
     VT_EMPTY},
    {L"CancelWrite", 0x201, DISPATCH_METHOD, 0, nullptr, VT_EMPTY},
};
const TypeDescription kFormatDescription(
    IID_IDiscFormat2Data, L"IDiscFormat2Data", kFormatMembers,
    sizeof(kFormatMembers) / sizeof(kFormatMembers[0]));

// The drive behind a recorder of ours, NULL for anything else.
std::shared_ptr<optical::Device> DriveOf(IDiscRecorder2* recorder) {
  // A recorder implemented elsewhere has no drive that this code can reach, so callers treat the
  // null like a drive that cannot write.
  DiscRecorder* ours = DiscRecorder::FromInterface(recorder);
  return ours != nullptr ? ours->drive() : nullptr;
}

// Looks at the drive's own profiles and not at the medium, so an empty drive can still qualify as
// a recorder.
bool DriveWritesAnything(const optical::Device& drive) {
  const auto& profiles = drive.supported_profiles();
  return std::any_of(profiles.begin(), profiles.end(),
                     optical::IsWritableProfile);
}

// The drive can write the kind of medium it holds.
bool CanWriteMedium(const optical::Device& drive,
                    const optical::MediumInfo& medium) {
  // Both tests are needed: the medium's kind must be writable at all, and this drive must list it.
  // A recordable DVD in a drive that lists only CD profiles fails the second test.
  const auto& profiles = drive.supported_profiles();
  return medium.present && optical::IsWritableProfile(medium.profile) &&
         std::find(profiles.begin(), profiles.end(), medium.profile) !=
             profiles.end();
}

// Caps the value at the largest LONG. A count of 0x80000000 becomes 0x7FFFFFFF, where a plain cast
// would give a negative number.
HRESULT GiveLong(uint64_t value, LONG* out) {
  if (out == nullptr) return E_POINTER;
  *out = value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(value);
  return S_OK;
}

}  // namespace

// Several profiles can share one physical type, as the two DVD-RW recording modes do, so the
// mapping cannot be reversed and lists built from it need duplicates removed. A profile without a
// case gives IMAPI_MEDIA_TYPE_UNKNOWN, not an error.
IMAPI_MEDIA_PHYSICAL_TYPE PhysicalTypeOf(LONG profile) {
  switch (profile) {
    case IMAPI_PROFILE_TYPE_CDROM:
    case IMAPI_PROFILE_TYPE_DDCDROM:
      return IMAPI_MEDIA_TYPE_CDROM;
    case IMAPI_PROFILE_TYPE_CD_RECORDABLE:
    case IMAPI_PROFILE_TYPE_DDCD_RECORDABLE:
      return IMAPI_MEDIA_TYPE_CDR;
    case IMAPI_PROFILE_TYPE_CD_REWRITABLE:
    case IMAPI_PROFILE_TYPE_DDCD_REWRITABLE:
      return IMAPI_MEDIA_TYPE_CDRW;
    case IMAPI_PROFILE_TYPE_DVDROM:
      return IMAPI_MEDIA_TYPE_DVDROM;
    case IMAPI_PROFILE_TYPE_DVD_DASH_RECORDABLE:
      return IMAPI_MEDIA_TYPE_DVDDASHR;
    case IMAPI_PROFILE_TYPE_DVD_RAM:
      return IMAPI_MEDIA_TYPE_DVDRAM;
    case IMAPI_PROFILE_TYPE_DVD_DASH_REWRITABLE:
    case IMAPI_PROFILE_TYPE_DVD_DASH_RW_SEQUENTIAL:
      return IMAPI_MEDIA_TYPE_DVDDASHRW;
    case IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_SEQUENTIAL:
    case IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_LAYER_JUMP:
      return IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER;
    case IMAPI_PROFILE_TYPE_DVD_PLUS_RW:
      return IMAPI_MEDIA_TYPE_DVDPLUSRW;
    case IMAPI_PROFILE_TYPE_DVD_PLUS_R:
      return IMAPI_MEDIA_TYPE_DVDPLUSR;
    case IMAPI_PROFILE_TYPE_DVD_PLUS_RW_DUAL:
      return IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER;
    case IMAPI_PROFILE_TYPE_DVD_PLUS_R_DUAL:
      return IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER;
    case IMAPI_PROFILE_TYPE_BD_ROM:
      return IMAPI_MEDIA_TYPE_BDROM;
    case IMAPI_PROFILE_TYPE_BD_R_SEQUENTIAL:
    case IMAPI_PROFILE_TYPE_BD_R_RANDOM_RECORDING:
      return IMAPI_MEDIA_TYPE_BDR;
    case IMAPI_PROFILE_TYPE_BD_REWRITABLE:
      return IMAPI_MEDIA_TYPE_BDRE;
    case IMAPI_PROFILE_TYPE_HD_DVD_ROM:
      return IMAPI_MEDIA_TYPE_HDDVDROM;
    case IMAPI_PROFILE_TYPE_HD_DVD_RECORDABLE:
      return IMAPI_MEDIA_TYPE_HDDVDR;
    case IMAPI_PROFILE_TYPE_HD_DVD_RAM:
      return IMAPI_MEDIA_TYPE_HDDVDRAM;
    // The magneto-optical profiles have no type of their own here and are reported as a generic
    // disk.
    case IMAPI_PROFILE_TYPE_MO_ERASABLE:
    case IMAPI_PROFILE_TYPE_MO_WRITE_ONCE:
    case IMAPI_PROFILE_TYPE_AS_MO:
      return IMAPI_MEDIA_TYPE_DISK;
    default:
      return IMAPI_MEDIA_TYPE_UNKNOWN;
  }
}

DiscFormatData::DiscFormatData()
    : DispatchImpl<IDiscFormat2Data>(kFormatDescription),
      events_(this, IID_DDiscFormat2DataEvents, /*dispinterface=*/true) {}

DiscFormatData::~DiscFormatData() = default;

// IUnknown is reached through several bases, and a plain conversion would be ambiguous. It is
// answered through IDiscFormat2Data each time, because COM compares IUnknown pointers to tell
// whether two interfaces belong to one object. The other casts matter as well, since each base has
// its own vtable pointer.
STDMETHODIMP DiscFormatData::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, IID_IDiscFormat2) ||
      IsEqualIID(riid, IID_IDiscFormat2Data)) {
    *ppv = static_cast<IDiscFormat2Data*>(this);
  } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
    *ppv = static_cast<IConnectionPointContainer*>(this);
  } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
    *ppv = static_cast<ISupportErrorInfo*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The pointer just handed out counts as a reference that the caller must release.
  AddRef();
  return S_OK;
}

STDMETHODIMP DiscFormatData::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IDiscFormat2Data) ? S_OK : S_FALSE;
}

STDMETHODIMP_(ULONG) DiscFormatData::AddRef() { return references_.Increment(); }

STDMETHODIMP_(ULONG) DiscFormatData::Release() {
  // The count is kept in a local because the members are gone once the object has deleted itself.
  const ULONG left = references_.Decrement();
  if (left == 0) delete this;
  return left;
}

// Both container methods work from events_, the one connection point kept by this object.
STDMETHODIMP DiscFormatData::EnumConnectionPoints(
    IEnumConnectionPoints** ppEnum) {
  return EnumConnectionPointsOf(&events_, ppEnum);
}

STDMETHODIMP DiscFormatData::FindConnectionPoint(REFIID riid,
                                                 IConnectionPoint** ppCP) {
  return FindConnectionPointOf(&events_, riid, ppCP);
}

// Returns a copy of the shared pointer, so the caller can go on using the drive without the lock
// even if put_Recorder replaces it meanwhile. A null return comes with the error in hr.
std::shared_ptr<optical::Device> DiscFormatData::RecorderDrive(
    HRESULT* hr) const {
  std::lock_guard<std::mutex> hold(mutex_);
  *hr = drive_ ? S_OK : E_IMAPI_RECORDER_REQUIRED;
  return drive_;
}

// The common entry of the medium getters. On success hr is S_OK and medium holds a snapshot; on
// null, hr says why: no recorder, drive in use, or no medium, tested in that order. The snapshot
// can be out of date as soon as it is returned, so getters work from this one copy rather than
// asking the drive again.
std::shared_ptr<optical::Device> DiscFormatData::MediumDrive(
    optical::MediumInfo* medium, HRESULT* hr) const {
  std::shared_ptr<optical::Device> drive = RecorderDrive(hr);
  if (!drive) return nullptr;
  *medium = drive->Medium();
  // What another writer's medium holds is not known until it is done: that
  // of another process, or of another writer object of this one.
  if ((medium->writing && !writing_) || drive->InUseElsewhere()) {
    *hr = E_IMAPI_RECORDER_LOCKED;
    return nullptr;
  }
  // Tested after the lock check, so a drive in use by another writer is reported as locked
  // whatever the snapshot says about its medium.
  if (!medium->present) {
    *hr = E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    return nullptr;
  }
  return drive;
}

// Setters call this first and pass its error on, so a call made during a write is refused and
// leaves the settings alone. It does not take mutex_ itself.
HRESULT DiscFormatData::CheckIdle() const {
  return writing_ ? E_IMAPI_DF2DATA_WRITE_IN_PROGRESS : S_OK;
}

HRESULT DiscFormatData::SetFlag(bool* flag, VARIANT_BOOL value) {
  const HRESULT hr = CheckIdle();
  if (FAILED(hr)) return hr;
  // Taken after CheckIdle and not around it, so the lock covers just the store.
  std::lock_guard<std::mutex> hold(mutex_);
  *flag = value != VARIANT_FALSE;
  return S_OK;
}

// The flag comes by reference so that it is read under the lock; passed by value, it would be read
// before the lock is taken.
HRESULT DiscFormatData::GetFlag(const bool& flag, VARIANT_BOOL* value) const {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  *value = ToVariantBool(flag);
  return S_OK;
}

// A recorder that is not one of ours is an ordinary answer, VARIANT_FALSE with S_OK; only null
// pointers are errors.
STDMETHODIMP DiscFormatData::IsRecorderSupported(IDiscRecorder2* recorder,
                                                 VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  if (recorder == nullptr) return E_INVALIDARG;
  std::shared_ptr<optical::Device> drive = DriveOf(recorder);
  *value = ToVariantBool(drive && DriveWritesAnything(*drive));
  return S_OK;
}

// Examines the recorder passed in, not the one set with put_Recorder, so it can be asked before a
// recorder is chosen. An empty drive gives VARIANT_FALSE rather than the no-media error of the
// other getters.
STDMETHODIMP DiscFormatData::IsCurrentMediaSupported(IDiscRecorder2* recorder,
                                                     VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  if (recorder == nullptr) return E_INVALIDARG;
  std::shared_ptr<optical::Device> drive = DriveOf(recorder);
  *value = ToVariantBool(drive && CanWriteMedium(*drive, drive->Medium()));
  return S_OK;
}

STDMETHODIMP DiscFormatData::get_MediaPhysicallyBlank(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  *value = ToVariantBool(medium.state == MediumState::kBlank);
  return S_OK;
}

// No separate heuristic exists: a medium that has been written is not blank here, whatever its
// contents.
STDMETHODIMP DiscFormatData::get_MediaHeuristicallyBlank(VARIANT_BOOL* value) {
  return get_MediaPhysicallyBlank(value);
}

// Describes the drive and not the inserted medium, so it needs a recorder but no disc.
STDMETHODIMP DiscFormatData::get_SupportedMediaTypes(SAFEARRAY** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  std::shared_ptr<optical::Device> drive = RecorderDrive(&hr);
  if (!drive) return hr;
  std::vector<LONG> types;
  for (optical::Profile profile : drive->supported_profiles()) {
    if (!optical::IsWritableProfile(profile)) continue;
    const LONG type = PhysicalTypeOf(profile);
    // Leaves out kinds without a physical type and keeps the first of equal ones, so two profiles
    // that both map to DVD-RW give one entry. The order follows the drive's profile list.
    if (type != IMAPI_MEDIA_TYPE_UNKNOWN &&
        std::find(types.begin(), types.end(), type) == types.end()) {
      types.push_back(type);
    }
  }
  return ReturnLongs(types, value);
}

STDMETHODIMP DiscFormatData::put_Recorder(IDiscRecorder2* value) {
  HRESULT hr = CheckIdle();
  if (FAILED(hr)) return hr;
  std::shared_ptr<optical::Device> drive = DriveOf(value);
  // Checked before anything is stored, so a refused recorder leaves the earlier one in place.
  if (!drive || !DriveWritesAnything(*drive)) {
    return E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED;
  }
  std::lock_guard<std::mutex> hold(mutex_);
  // The recorder is kept to be handed back by get_Recorder and the drive to be worked with. Both
  // change under one lock so that they match.
  recorder_ = ComPtr<IDiscRecorder2>(value);
  drive_ = std::move(drive);
  return S_OK;
}

STDMETHODIMP DiscFormatData::get_Recorder(IDiscRecorder2** value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  *value = nullptr;
  if (!recorder_) return E_IMAPI_RECORDER_REQUIRED;
  return recorder_.CopyTo(value);
}

STDMETHODIMP DiscFormatData::put_BufferUnderrunFreeDisabled(
    VARIANT_BOOL value) {
  return SetFlag(&buffer_underrun_free_disabled_, value);
}
STDMETHODIMP DiscFormatData::get_BufferUnderrunFreeDisabled(
    VARIANT_BOOL* value) {
  return GetFlag(buffer_underrun_free_disabled_, value);
}
STDMETHODIMP DiscFormatData::put_PostgapAlreadyInImage(VARIANT_BOOL value) {
  return SetFlag(&postgap_already_in_image_, value);
}
STDMETHODIMP DiscFormatData::get_PostgapAlreadyInImage(VARIANT_BOOL* value) {
  return GetFlag(postgap_already_in_image_, value);
}

STDMETHODIMP DiscFormatData::get_CurrentMediaStatus(
    IMAPI_FORMAT2_DATA_MEDIA_STATE* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  std::shared_ptr<optical::Device> drive = MediumDrive(&medium, &hr);
  if (!drive) return hr;
  // A medium the drive cannot write is a state of its own, returned with S_OK, and not a failure
  // of the call.
  if (!CanWriteMedium(*drive, medium)) {
    *value = IMAPI_FORMAT2_DATA_MEDIA_STATE_UNSUPPORTED_MEDIA;
    return S_OK;
  }
  // The states are bits that can be combined, so they are gathered in an int and cast to the enum
  // at the end.
  int state = 0;
  if (optical::IsOverwriteOnlyProfile(medium.profile)) {
    // Rewritten in place: written or not, the medium takes a new image.
    state = IMAPI_FORMAT2_DATA_MEDIA_STATE_OVERWRITE_ONLY;
    // A blank medium of this kind reports both bits, overwrite-only and blank; once written it
    // reports overwrite-only alone.
    if (medium.state == MediumState::kBlank) {
      state |= IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK;
    }
  } else {
    // Other media have exactly one of these states: blank, open for more data, or finalized.
    switch (medium.state) {
      case MediumState::kBlank:
        state = IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK;
        break;
      case MediumState::kAppendable:
        state = IMAPI_FORMAT2_DATA_MEDIA_STATE_APPENDABLE;
        break;
      case MediumState::kClosed:
        state = IMAPI_FORMAT2_DATA_MEDIA_STATE_FINALIZED;
        break;
    }
  }
  *value = static_cast<IMAPI_FORMAT2_DATA_MEDIA_STATE>(state);
  return S_OK;
}

// Judged by the medium's profile alone. Zero, meaning that no protection bit is set, is why the
// value goes through a cast.
STDMETHODIMP DiscFormatData::get_WriteProtectStatus(
    IMAPI_MEDIA_WRITE_PROTECT_STATE* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  *value = static_cast<IMAPI_MEDIA_WRITE_PROTECT_STATE>(
      optical::IsWritableProfile(medium.profile)
          ? 0
          : IMAPI_WRITEPROTECTED_READ_ONLY_MEDIA);
  return S_OK;
}

STDMETHODIMP DiscFormatData::get_TotalSectorsOnMedia(LONG* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  return GiveLong(medium.capacity, value);
}

// Gives either the whole capacity or nothing, because an image is not appended to earlier data. A
// rewritable medium of 1000 sectors with 400 used reports 1000 when ForceOverwrite is set and 0
// when it is not; a blank medium reports its capacity either way.
STDMETHODIMP DiscFormatData::get_FreeSectorsOnMedia(LONG* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  std::shared_ptr<optical::Device> drive = MediumDrive(&medium, &hr);
  if (!drive) return hr;
  bool overwrite;
  {
    // The flag is copied in a short scope of its own, so the lock is not held while the result is
    // worked out.
    std::lock_guard<std::mutex> hold(mutex_);
    overwrite = force_overwrite_;
  }
  uint64_t free_sectors = 0;
  if (CanWriteMedium(*drive, medium)) {
    if (medium.state == MediumState::kBlank ||
        (overwrite && optical::IsRewritableProfile(medium.profile))) {
      free_sectors = medium.capacity;
    }
  }
  return GiveLong(free_sectors, value);
}

STDMETHODIMP DiscFormatData::get_NextWritableAddress(LONG* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  // A closed medium has nowhere left to write unless it can be rewritten, so only the write-once
  // case is an error.
  if (medium.state == MediumState::kClosed &&
      !optical::IsRewritableProfile(medium.profile)) {
    return E_IMAPI_DF2DATA_INVALID_MEDIA_STATE;
  }
  return GiveLong(medium.next_writable_address(), value);
}

STDMETHODIMP DiscFormatData::get_StartAddressOfPreviousSession(LONG* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  // One session at most, from sector 0; none on a blank medium.
  *value = medium.state == MediumState::kBlank ? -1 : 0;
  return S_OK;
}

STDMETHODIMP DiscFormatData::get_LastWrittenAddressOfPreviousSession(
    LONG* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  // The test for zero used sectors matters as well: GiveLong takes an unsigned value, so zero
  // minus one would wrap and come out as 0x7FFFFFFF instead of -1.
  if (medium.state == MediumState::kBlank || medium.used == 0) {
    *value = -1;
    return S_OK;
  }
  // The address is counted from 0, so 100 used sectors end at address 99.
  return GiveLong(medium.used - 1, value);
}

STDMETHODIMP DiscFormatData::put_ForceMediaToBeClosed(VARIANT_BOOL value) {
  return SetFlag(&force_media_to_be_closed_, value);
}
STDMETHODIMP DiscFormatData::get_ForceMediaToBeClosed(VARIANT_BOOL* value) {
  return GetFlag(force_media_to_be_closed_, value);
}
STDMETHODIMP DiscFormatData::put_DisableConsumerDvdCompatibilityMode(
    VARIANT_BOOL value) {
  return SetFlag(&disable_consumer_dvd_compatibility_mode_, value);
}
STDMETHODIMP DiscFormatData::get_DisableConsumerDvdCompatibilityMode(
    VARIANT_BOOL* value) {
  return GetFlag(disable_consumer_dvd_compatibility_mode_, value);
}

// A medium whose profile PhysicalTypeOf does not know still succeeds, with
// IMAPI_MEDIA_TYPE_UNKNOWN as the answer.
STDMETHODIMP DiscFormatData::get_CurrentPhysicalMediaType(
    IMAPI_MEDIA_PHYSICAL_TYPE* value) {
  if (value == nullptr) return E_POINTER;
  optical::MediumInfo medium;
  HRESULT hr;
  if (!MediumDrive(&medium, &hr)) return hr;
  *value = PhysicalTypeOf(medium.profile);
  return S_OK;
}

STDMETHODIMP DiscFormatData::put_ClientName(BSTR value) {
  HRESULT hr = CheckIdle();
  if (FAILED(hr)) return hr;
  // Validated before the assignment, so a refused name leaves the previous one in place.
  if (!IsValidClientName(value)) return E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID;
  std::lock_guard<std::mutex> hold(mutex_);
  client_name_ = value;
  return S_OK;
}

STDMETHODIMP DiscFormatData::get_ClientName(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(mutex_);
  // The BSTR is made while the lock is held, since put_ClientName could otherwise change the
  // string during the copy. The caller frees the result.
  return ReturnText(client_name_, value);
}

// No separate request is stored, so the requested speed is the drive's current one.
STDMETHODIMP DiscFormatData::get_RequestedWriteSpeed(LONG* value) {
  return get_CurrentWriteSpeed(value);
}

STDMETHODIMP DiscFormatData::get_RequestedRotationTypeIsPureCAV(
    VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = VARIANT_FALSE;
  return S_OK;
}

// Needs a recorder but no medium, so it also answers for an empty drive.
STDMETHODIMP DiscFormatData::get_CurrentWriteSpeed(LONG* value) {
  if (value == nullptr) return E_POINTER;
  HRESULT hr;
  std::shared_ptr<optical::Device> drive = RecorderDrive(&hr);
  if (!drive) return hr;
  return GiveLong(drive->speed(), value);
}

STDMETHODIMP DiscFormatData::get_CurrentRotationTypeIsPureCAV(
    VARIANT_BOOL* value) {
  return get_RequestedRotationTypeIsPureCAV(value);
}

STDMETHODIMP DiscFormatData::get_SupportedWriteSpeeds(
    SAFEARRAY** supportedSpeeds) {
  if (supportedSpeeds == nullptr) return E_POINTER;
  *supportedSpeeds = nullptr;
  HRESULT hr;
  std::shared_ptr<optical::Device> drive = RecorderDrive(&hr);
  if (!drive) return hr;
  LONG speed = 0;
  // The return code can be dropped, because GiveLong fails only on a null pointer.
  GiveLong(drive->speed(), &speed);
  // The drive has one speed to offer, so the list has a single element equal to
  // get_CurrentWriteSpeed.
  return ReturnLongs({speed}, supportedSpeeds);
}

// Speed descriptors would be IWriteSpeedDescriptor objects, which nothing
// here models: an empty list.
STDMETHODIMP DiscFormatData::get_SupportedWriteSpeedDescriptors(
    SAFEARRAY** supportedSpeedDescriptors) {
  if (supportedSpeedDescriptors == nullptr) return E_POINTER;
  *supportedSpeedDescriptors = nullptr;
  HRESULT hr;
  // The list is empty in any case, but a missing recorder is still an error, as in the other
  // recorder queries.
  if (!RecorderDrive(&hr)) return hr;
  return ReturnLongs({}, supportedSpeedDescriptors);
}

STDMETHODIMP DiscFormatData::put_ForceOverwrite(VARIANT_BOOL value) {
  return SetFlag(&force_overwrite_, value);
}
STDMETHODIMP DiscFormatData::get_ForceOverwrite(VARIANT_BOOL* value) {
  return GetFlag(force_overwrite_, value);
}

STDMETHODIMP DiscFormatData::get_MultisessionInterfaces(SAFEARRAY** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  HRESULT hr;
  if (!RecorderDrive(&hr)) return hr;
  // An empty array rather than null, so callers can read its bounds without a special case.
  return ReturnLongs({}, value);
}

// Only records the request: S_OK means that the running write has been asked to stop, not that it
// has ended. The check and the flag share one lock, so the request is made while writing_ is still
// set.
STDMETHODIMP DiscFormatData::CancelWrite() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!writing_) return E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS;
  cancel_requested_ = true;
  return S_OK;
}

// Checks that the object is idle and has a recorder, then accepts the request without using its
// arguments; get_CurrentWriteSpeed goes on reporting the drive's own speed.
STDMETHODIMP DiscFormatData::SetWriteSpeed(LONG, VARIANT_BOOL) {
  HRESULT hr = CheckIdle();
  if (FAILED(hr)) return hr;
  if (!RecorderDrive(&hr)) return hr;
  return S_OK;
}

// Runs after DispatchInvoke has checked the kind, the argument count and the types, so args[0]
// exists wherever a case reads it. The arguments stay the caller's and are not released here.
HRESULT DiscFormatData::InvokeMember(const DispatchMember& member, WORD kind,
                                     VARIANT* args, UINT, VARIANT* result) {
  // Stands in for the result when the caller wants none, so the getters have a valid place to
  // write and no case needs its own null test.
  VARIANT ignored;
  VariantInit(&ignored);
  VARIANT* out = result != nullptr ? result : &ignored;
  HRESULT hr = E_UNEXPECTED;
  // The argument arrives as an IDispatch pointer and is cast across to the recorder interface
  // without adding a reference. An object of another kind gives null, which the two support checks
  // turn into E_INVALIDARG.
  auto recorder_arg = [&]() -> IDiscRecorder2* {
    return args[0].pdispVal != nullptr
               ? dynamic_cast<IDiscRecorder2*>(args[0].pdispVal)
               : nullptr;
  };
  // The getter has already written its value when this runs, since it is evaluated as the
  // argument. The type is set only after success, so a failed call leaves the result VT_EMPTY.
  auto flag = [&](HRESULT h) {
    if (SUCCEEDED(h)) out->vt = VT_BOOL;
    hr = h;
  };
  auto number = [&](HRESULT h) {
    if (SUCCEEDED(h)) out->vt = VT_I4;
    hr = h;
  };
  switch (member.dispid) {
    case 0x800:
      flag(IsRecorderSupported(recorder_arg(), &out->boolVal));
      break;
    case 0x801:
      flag(IsCurrentMediaSupported(recorder_arg(), &out->boolVal));
      break;
    case 0x700:
      flag(get_MediaPhysicallyBlank(&out->boolVal));
      break;
    case 0x106: {
      // Uses a local because the method writes an enum, and the value is then copied to the LONG
      // field.
      IMAPI_FORMAT2_DATA_MEDIA_STATE state;
      hr = get_CurrentMediaStatus(&state);
      if (SUCCEEDED(hr)) {
        out->vt = VT_I4;
        out->lVal = state;
      }
      break;
    }
    case DISPID_IDISCFORMAT2DATA_TOTALSECTORS:
      number(get_TotalSectorsOnMedia(&out->lVal));
      break;
    case DISPID_IDISCFORMAT2DATA_FREESECTORS:
      number(get_FreeSectorsOnMedia(&out->lVal));
      break;
    case DISPID_IDISCFORMAT2DATA_FORCEMEDIATOBECLOSED:
      // One DISPID serves both directions, so the kind decides. The property has no parameters,
      // which makes the new value args[0].
      if (kind == DISPATCH_PROPERTYPUT) {
        hr = put_ForceMediaToBeClosed(args[0].boolVal);
      } else {
        flag(get_ForceMediaToBeClosed(&out->boolVal));
      }
      break;
    case 0x110:
      if (kind == DISPATCH_PROPERTYPUT) {
        hr = put_ClientName(args[0].bstrVal);
      } else {
        hr = get_ClientName(&out->bstrVal);
        // Marks the value as an owned string; without this neither the caller nor the VariantClear
        // below would free it.
        if (SUCCEEDED(hr)) out->vt = VT_BSTR;
      }
      break;
    case DISPID_IDISCFORMAT2DATA_WRITE: {
      ComPtr<IStream> stream;
      // A null argument and an object without IStream are refused alike. The stream pointer
      // obtained here is held until Write returns and released at the end of the block.
      if (args[0].punkVal == nullptr ||
          FAILED(args[0].punkVal->QueryInterface(IID_IStream,
                                                 stream.GetVoidAddressOf()))) {
        hr = E_INVALIDARG;
      } else {
        hr = Write(stream.Get());
      }
      break;
    }
    case 0x201:
      hr = CancelWrite();
      break;
  }
  // Frees a client name that was fetched although the caller wanted no result; for the numeric
  // types it has nothing to release.
  VariantClear(&ignored);
  return hr;
}

}  // namespace imapi2

// The class factory's entry point. Aggregation is refused because the object keeps its own
// reference count and has no outer object to forward to. HandOut drops the maker's reference, so
// an unknown riid destroys the new object again, and a failed allocation becomes E_OUTOFMEMORY.
HRESULT CreateMsftDiscFormat2Data(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return HandOut(new (std::nothrow) imapi2::DiscFormatData(), riid, ppv);
}

}  // namespace winapi
