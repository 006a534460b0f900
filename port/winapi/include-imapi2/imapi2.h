// The disc recording interfaces for POSIX hosts: the disc master, the
// recorders, the data writer and its progress objects, declared from their
// documented behaviour, with the members of each interface in the order the
// interface documents them (its vtable order).
//
// On Windows with MSVC the SDK's declarations apply; POSIX hosts and mingw
// (whose headers lack these services) use this one. Every class, interface,
// type library and member number carries its published value, so a host
// compiled against either set of declarations talks to the same objects;
// the one exception is the eraser (its class and two interfaces), whose
// identifiers were not available to us: they are values of our own,
// generated once for this header, and nothing outside this port may depend
// on them.
//
// The objects are made with CoCreateInstance (winapi/imapi2_classes.h has
// the creators behind it); every call returns an HRESULT, with the codes of
// imapi2error.h for the failures the service documents.
#ifndef ZARAZOD_PORT_IMAPI2_H_
#define ZARAZOD_PORT_IMAPI2_H_

#include <objbase.h>
#include <oaidl.h>
#include <ocidl.h>
#include <imapi2error.h>

// ---- Identifiers ------------------------------------------------------------

DEFINE_GUID(CLSID_MsftDiscMaster2, 0x2735412E, 0x7F64, 0x5B0F, 0x8F,
            0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(IID_IDiscMaster2, 0x27354130, 0x7F64, 0x5B0F, 0x8F, 0x00,
            0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(CLSID_MsftDiscRecorder2, 0x2735412D, 0x7F64, 0x5B0F,
            0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(IID_IDiscRecorder2, 0x27354133, 0x7F64, 0x5B0F, 0x8F,
            0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(IID_DDiscFormat2DataEvents, 0x2735413C, 0x7F64, 0x5B0F,
            0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(LIBID_IMAPILib2, 0x2735412F, 0x7F64, 0x5B0F, 0x8F, 0x00,
            0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(CLSID_MsftDiscFormat2Data,
            0x2735412A, 0x7F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(IID_IDiscFormat2,
            0x27354152, 0x8F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(IID_IDiscFormat2Data,
            0x27354153, 0x9F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(IID_IWriteEngine2EventArgs,
            0x27354136, 0x7F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
DEFINE_GUID(IID_IDiscFormat2DataEventArgs,
            0x2735413D, 0x7F64, 0x5B0F, 0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E);
// The eraser's class, interface and event interface: generated once for
// this port as well, the port's own values (no published value was
// available to us).
DEFINE_GUID(CLSID_MsftDiscFormat2Erase, 0xCCA1880A, 0x4832, 0x4D30, 0xA2,
            0x8E, 0xBA, 0xDC, 0x54, 0xEB, 0x20, 0x2E);
DEFINE_GUID(IID_IDiscFormat2Erase, 0xC8E829BF, 0x2F08, 0x4A31, 0x8E, 0x8B,
            0xAF, 0x51, 0xD0, 0xE4, 0x76, 0xCC);
DEFINE_GUID(IID_DDiscFormat2EraseEvents, 0xC77B2870, 0xFB17, 0x4697, 0xAF,
            0x28, 0x0E, 0xC3, 0xD7, 0x14, 0xB3, 0x24);

// ---- Enumerations -----------------------------------------------------------

// Feature-profile numbers of the drive command set; a drive may report
// values outside this list, so it is not a closed set.
typedef enum _IMAPI_PROFILE_TYPE {
  IMAPI_PROFILE_TYPE_INVALID = 0x0000,
  IMAPI_PROFILE_TYPE_NON_REMOVABLE_DISK = 0x0001,
  IMAPI_PROFILE_TYPE_REMOVABLE_DISK = 0x0002,
  IMAPI_PROFILE_TYPE_MO_ERASABLE = 0x0003,
  IMAPI_PROFILE_TYPE_MO_WRITE_ONCE = 0x0004,
  IMAPI_PROFILE_TYPE_AS_MO = 0x0005,
  IMAPI_PROFILE_TYPE_CDROM = 0x0008,
  IMAPI_PROFILE_TYPE_CD_RECORDABLE = 0x0009,
  IMAPI_PROFILE_TYPE_CD_REWRITABLE = 0x000A,
  IMAPI_PROFILE_TYPE_DVDROM = 0x0010,
  IMAPI_PROFILE_TYPE_DVD_DASH_RECORDABLE = 0x0011,
  IMAPI_PROFILE_TYPE_DVD_RAM = 0x0012,
  IMAPI_PROFILE_TYPE_DVD_DASH_REWRITABLE = 0x0013,
  IMAPI_PROFILE_TYPE_DVD_DASH_RW_SEQUENTIAL = 0x0014,
  IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_SEQUENTIAL = 0x0015,
  IMAPI_PROFILE_TYPE_DVD_DASH_R_DUAL_LAYER_JUMP = 0x0016,
  IMAPI_PROFILE_TYPE_DVD_PLUS_RW = 0x001A,
  IMAPI_PROFILE_TYPE_DVD_PLUS_R = 0x001B,
  IMAPI_PROFILE_TYPE_DDCDROM = 0x0020,
  IMAPI_PROFILE_TYPE_DDCD_RECORDABLE = 0x0021,
  IMAPI_PROFILE_TYPE_DDCD_REWRITABLE = 0x0022,
  IMAPI_PROFILE_TYPE_DVD_PLUS_RW_DUAL = 0x002A,
  IMAPI_PROFILE_TYPE_DVD_PLUS_R_DUAL = 0x002B,
  IMAPI_PROFILE_TYPE_BD_ROM = 0x0040,
  IMAPI_PROFILE_TYPE_BD_R_SEQUENTIAL = 0x0041,
  IMAPI_PROFILE_TYPE_BD_R_RANDOM_RECORDING = 0x0042,
  IMAPI_PROFILE_TYPE_BD_REWRITABLE = 0x0043,
  IMAPI_PROFILE_TYPE_HD_DVD_ROM = 0x0050,
  IMAPI_PROFILE_TYPE_HD_DVD_RECORDABLE = 0x0051,
  IMAPI_PROFILE_TYPE_HD_DVD_RAM = 0x0052,
  IMAPI_PROFILE_TYPE_NON_STANDARD = 0xFFFF
} IMAPI_PROFILE_TYPE;

typedef enum _IMAPI_MEDIA_PHYSICAL_TYPE {
  IMAPI_MEDIA_TYPE_UNKNOWN = 0x00,
  IMAPI_MEDIA_TYPE_CDROM = 0x01,
  IMAPI_MEDIA_TYPE_CDR = 0x02,
  IMAPI_MEDIA_TYPE_CDRW = 0x03,
  IMAPI_MEDIA_TYPE_DVDROM = 0x04,
  IMAPI_MEDIA_TYPE_DVDRAM = 0x05,
  IMAPI_MEDIA_TYPE_DVDPLUSR = 0x06,
  IMAPI_MEDIA_TYPE_DVDPLUSRW = 0x07,
  IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER = 0x08,
  IMAPI_MEDIA_TYPE_DVDDASHR = 0x09,
  IMAPI_MEDIA_TYPE_DVDDASHRW = 0x0A,
  IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER = 0x0B,
  IMAPI_MEDIA_TYPE_DISK = 0x0C,
  IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER = 0x0D,
  IMAPI_MEDIA_TYPE_HDDVDROM = 0x0E,
  IMAPI_MEDIA_TYPE_HDDVDR = 0x0F,
  IMAPI_MEDIA_TYPE_HDDVDRAM = 0x10,
  IMAPI_MEDIA_TYPE_BDROM = 0x11,
  IMAPI_MEDIA_TYPE_BDR = 0x12,
  IMAPI_MEDIA_TYPE_BDRE = 0x13,
  IMAPI_MEDIA_TYPE_MAX = 0x13
} IMAPI_MEDIA_PHYSICAL_TYPE;

// Bit flags: several may be set at once. The informational bits say how the
// medium can be written, the unsupported bits why it cannot.
typedef enum _IMAPI_FORMAT2_DATA_MEDIA_STATE {
  IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN = 0x0000,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_INFORMATIONAL_MASK = 0x000F,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_UNSUPPORTED_MASK = 0xFC00,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_OVERWRITE_ONLY = 0x0001,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_RANDOMLY_WRITABLE = 0x0001,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK = 0x0002,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_APPENDABLE = 0x0004,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_FINAL_SESSION = 0x0008,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_DAMAGED = 0x0400,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_ERASE_REQUIRED = 0x0800,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_NON_EMPTY_SESSION = 0x1000,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_WRITE_PROTECTED = 0x2000,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_FINALIZED = 0x4000,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_UNSUPPORTED_MEDIA = 0x8000
} IMAPI_FORMAT2_DATA_MEDIA_STATE;

// The step a data write is in, as its progress objects report it.
typedef enum _IMAPI_FORMAT2_DATA_WRITE_ACTION {
  IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA = 0,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA = 1,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_INITIALIZING_HARDWARE = 2,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_CALIBRATING_POWER = 3,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA = 4,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION = 5,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED = 6,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING = 7
} IMAPI_FORMAT2_DATA_WRITE_ACTION;

// Bit flags.
typedef enum _IMAPI_MEDIA_WRITE_PROTECT_STATE {
  IMAPI_WRITEPROTECTED_UNTIL_POWERDOWN = 0x1,
  IMAPI_WRITEPROTECTED_BY_CARTRIDGE = 0x2,
  IMAPI_WRITEPROTECTED_BY_MEDIA_SPECIFIC_REASON = 0x4,
  IMAPI_WRITEPROTECTED_BY_SOFTWARE_WRITE_PROTECT = 0x8,
  IMAPI_WRITEPROTECTED_BY_DISC_CONTROL_BLOCK = 0x10,
  IMAPI_WRITEPROTECTED_READ_ONLY_MEDIA = 0x4000
} IMAPI_MEDIA_WRITE_PROTECT_STATE;

typedef enum _IMAPI_READ_TRACK_ADDRESS_TYPE {
  IMAPI_READ_TRACK_ADDRESS_TYPE_LBA = 0,
  IMAPI_READ_TRACK_ADDRESS_TYPE_TRACK = 1,
  IMAPI_READ_TRACK_ADDRESS_TYPE_SESSION = 2
} IMAPI_READ_TRACK_ADDRESS_TYPE;

// ---- Dispatch identifiers ---------------------------------------------------

// The one method of the progress event interface: Update(object, progress)
// with both arguments as VT_DISPATCH, the progress object last (so in
// rgvarg[0]).
#define DISPID_DDISCFORMAT2DATAEVENTS_UPDATE 0x200
// The eraser's event, Update(object, elapsedSeconds, expectedSeconds):
// rgvarg[0] the expected total (VT_I4), rgvarg[1] the seconds so far,
// rgvarg[2] the eraser (VT_DISPATCH).
#define DISPID_IDISCFORMAT2ERASEEVENTS_UPDATE 0x200

#define DISPID_IWRITEENGINE2EVENTARGS_STARTLBA 0x100
#define DISPID_IWRITEENGINE2EVENTARGS_SECTORCOUNT 0x101
#define DISPID_IWRITEENGINE2EVENTARGS_LASTREADLBA 0x102
#define DISPID_IWRITEENGINE2EVENTARGS_LASTWRITTENLBA 0x103
#define DISPID_IWRITEENGINE2EVENTARGS_TOTALSYSTEMBUFFER 0x106
#define DISPID_IWRITEENGINE2EVENTARGS_USEDSYSTEMBUFFER 0x107
#define DISPID_IWRITEENGINE2EVENTARGS_FREESYSTEMBUFFER 0x108
#define DISPID_IDISCFORMAT2DATAEVENTARGS_ELAPSEDTIME 0x300
#define DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDREMAININGTIME 0x301
#define DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDTOTALTIME 0x302
#define DISPID_IDISCFORMAT2DATAEVENTARGS_CURRENTACTION 0x303

#define DISPID_IDISCFORMAT2DATA_TOTALSECTORS 0x108
#define DISPID_IDISCFORMAT2DATA_FREESECTORS 0x109
#define DISPID_IDISCFORMAT2DATA_STARTSECTOROFPREVIOUSSESSION 0x10B
#define DISPID_IDISCFORMAT2DATA_FORCEMEDIATOBECLOSED 0x10D
#define DISPID_IDISCFORMAT2DATA_CURRENTWRITESPEED 0x113
#define DISPID_IDISCFORMAT2DATA_MUTLISESSIONINTERFACES 0x118
#define DISPID_IDISCFORMAT2DATA_WRITE 0x200

// ---- Interfaces -------------------------------------------------------------

struct IDiscRecorder2;

// The machine's optical drives, as unique id texts in a stable order.
struct IDiscMaster2 : public IDispatch {
  // An enumerator of VARIANTs, each a VT_BSTR unique id.
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT** ppunk) = 0;
  // The unique id of drive `index` (0-based); E_INVALIDARG out of range.
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  // VARIANT_TRUE when the machine has drives the service can use.
  virtual HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(
      VARIANT_BOOL* value) = 0;
};

// One drive. Every member except InitializeDiscRecorder needs a recorder
// that has been initialised; before that they answer E_UNEXPECTED.
struct IDiscRecorder2 : public IDispatch {
  // Opens the tray (a locked tray stays closed).
  virtual HRESULT STDMETHODCALLTYPE EjectMedia() = 0;
  // Closes the tray; a drive that cannot load by itself refuses.
  virtual HRESULT STDMETHODCALLTYPE CloseTray() = 0;
  virtual HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(
      VARIANT_BOOL force, BSTR clientName) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() = 0;
  // Media change notification off / on.
  virtual HRESULT STDMETHODCALLTYPE DisableMcn() = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableMcn() = 0;
  // Binds the object to the drive with this unique id (from IDiscMaster2).
  virtual HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(
      BSTR recorderUniqueId) = 0;
  // The unique id the object is bound to.
  virtual HRESULT STDMETHODCALLTYPE get_ActiveDiscRecorder(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VendorId(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductId(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductRevision(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* value) = 0;
  // SAFEARRAY of VARIANT (VT_BSTR), the drive's mount points ("E:\").
  virtual HRESULT STDMETHODCALLTYPE get_VolumePathNames(
      SAFEARRAY** folders) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeviceCanLoadMedia(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LegacyDeviceNumber(
      LONG* legacyDeviceNumber) = 0;
  // SAFEARRAY of VARIANT (VT_I4).
  virtual HRESULT STDMETHODCALLTYPE get_SupportedFeaturePages(
      SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentFeaturePages(
      SAFEARRAY** value) = 0;
  // SAFEARRAY of VARIANT (VT_I4) holding IMAPI_PROFILE_TYPE values; the
  // current profiles are empty when no medium is loaded.
  virtual HRESULT STDMETHODCALLTYPE get_SupportedProfiles(
      SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentProfiles(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedModePages(
      SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR* value) = 0;
};

// What every format writer answers about a drive and its medium.
struct IDiscFormat2 : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE IsRecorderSupported(
      IDiscRecorder2* recorder, VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsCurrentMediaSupported(
      IDiscRecorder2* recorder, VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MediaPhysicallyBlank(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(
      VARIANT_BOOL* value) = 0;
  // SAFEARRAY of VARIANT (VT_I4) holding IMAPI_MEDIA_PHYSICAL_TYPE values.
  virtual HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(
      SAFEARRAY** value) = 0;
};

// Writes one data stream to the medium as a session. Write blocks until the
// write has ended; progress goes to the DDiscFormat2DataEvents connection
// point of the object, and CancelWrite (from a handler or another thread)
// stops it at the next block.
struct IDiscFormat2Data : public IDiscFormat2 {
  virtual HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BufferUnderrunFreeDisabled(
      VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BufferUnderrunFreeDisabled(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PostgapAlreadyInImage(
      VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PostgapAlreadyInImage(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentMediaStatus(
      IMAPI_FORMAT2_DATA_MEDIA_STATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WriteProtectStatus(
      IMAPI_MEDIA_WRITE_PROTECT_STATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalSectorsOnMedia(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FreeSectorsOnMedia(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NextWritableAddress(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StartAddressOfPreviousSession(
      LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastWrittenAddressOfPreviousSession(
      LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(
      VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ForceMediaToBeClosed(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DisableConsumerDvdCompatibilityMode(
      VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DisableConsumerDvdCompatibilityMode(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(
      IMAPI_MEDIA_PHYSICAL_TYPE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ClientName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestedWriteSpeed(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestedRotationTypeIsPureCAV(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentWriteSpeed(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentRotationTypeIsPureCAV(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeeds(
      SAFEARRAY** supportedSpeeds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeedDescriptors(
      SAFEARRAY** supportedSpeedDescriptors) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ForceOverwrite(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ForceOverwrite(
      VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MultisessionInterfaces(
      SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(IStream* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelWrite() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWriteSpeed(
      LONG RequestedSectorsPerSecond, VARIANT_BOOL RotationTypeIsPureCAV) = 0;
};

// Makes a rewritable medium blank. EraseMedia blocks until the erase has
// ended; progress goes to the DDiscFormat2EraseEvents connection point of
// the object. A quick erase (the default) leaves the medium reading blank;
// FullErase goes over all of it.
struct IDiscFormat2Erase : public IDiscFormat2 {
  virtual HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FullErase(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullErase(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(
      IMAPI_MEDIA_PHYSICAL_TYPE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ClientName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE EraseMedia() = 0;
};

// The eraser's outgoing interface, reached through IDispatch::Invoke with
// DISPID_IDISCFORMAT2ERASEEVENTS_UPDATE as the data writer's is.
struct DDiscFormat2EraseEvents : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Update(IDispatch* object,
                                           LONG elapsedSeconds,
                                           LONG estimatedTotalSeconds) = 0;
};

// The sector-level part of a progress report. Addresses are 2048-byte
// sectors; the buffer figures are bytes.
struct IWriteEngine2EventArgs : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_StartLba(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SectorCount(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastReadLba(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastWrittenLba(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalSystemBuffer(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UsedSystemBuffer(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FreeSystemBuffer(LONG* value) = 0;
};

// A data write's progress report: the step and its times in seconds.
struct IDiscFormat2DataEventArgs : public IWriteEngine2EventArgs {
  virtual HRESULT STDMETHODCALLTYPE get_ElapsedTime(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RemainingTime(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalTime(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentAction(
      IMAPI_FORMAT2_DATA_WRITE_ACTION* value) = 0;
};

// The outgoing progress interface of the data writer. Its only method is
// reached through IDispatch::Invoke with DISPID_DDISCFORMAT2DATAEVENTS_UPDATE,
// so a sink that implements IDispatch alone receives it; the vtable slot is
// there for sinks that implement the interface itself.
struct DDiscFormat2DataEvents : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Update(IDispatch* object,
                                           IDispatch* progress) = 0;
};

#endif  // ZARAZOD_PORT_IMAPI2_H_
