// The file-system image interfaces for POSIX hosts: an image tree of
// directory and file items, its boot options, and the result whose stream
// the data writer (imapi2.h) burns. Declared from their documented
// behaviour, the members of each interface in the order the interface
// documents them (its vtable order).
//
// On Windows with MSVC the SDK's declarations apply; POSIX hosts and mingw
// use this one. The image, its items, its result and the boot options carry
// their published identifiers. The enumerators, the progress items and the
// type library had none available to us: theirs were generated once for
// this header, and nothing outside this port may depend on them.
#ifndef ZARAZOD_PORT_IMAPI2FS_H_
#define ZARAZOD_PORT_IMAPI2FS_H_

#include <objbase.h>
#include <oaidl.h>
#include <imapi2.h>
#include <imapi2fserror.h>

// ---- Identifiers ------------------------------------------------------------

DEFINE_GUID(CLSID_MsftFileSystemImage,
            0x2C941FC5, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5);
DEFINE_GUID(CLSID_BootOptions,
            0x2C941FCE, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5);
DEFINE_GUID(IID_IFileSystemImage,
            0x2C941FE1, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5);
DEFINE_GUID(IID_IFileSystemImageResult,
            0x2C941FD8, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5);
DEFINE_GUID(IID_IFsiItem,
            0x2C941FD9, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5);
DEFINE_GUID(IID_IFsiDirectoryItem,
            0x2C941FDC, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5);
DEFINE_GUID(IID_IFsiFileItem,
            0x2C941FDB, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5);
DEFINE_GUID(IID_IBootOptions,
            0x2C941FD4, 0x975B, 0x59BE, 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5);
DEFINE_GUID(IID_IEnumFsiItems, 0x2CAA1A70, 0xEF11, 0x4A09, 0x9F, 0xE2, 0xE6,
            0x9A, 0x2B, 0x6C, 0x0F, 0xE9);
DEFINE_GUID(IID_IProgressItem, 0x0795D468, 0xAA58, 0x410C, 0x97, 0xE0, 0x08,
            0xC0, 0xCE, 0x73, 0x6B, 0x65);
DEFINE_GUID(IID_IProgressItems, 0x05E45E80, 0xDFF9, 0x4FBB, 0xAE, 0x85, 0x78,
            0x81, 0x0E, 0x5B, 0x1A, 0xD4);
DEFINE_GUID(IID_IEnumProgressItems, 0xBBFAE82D, 0xB705, 0x46D9, 0x87, 0x0B,
            0x66, 0x12, 0x46, 0x3C, 0xAB, 0x5A);
DEFINE_GUID(LIBID_IMAPI2FS, 0x974D4C87, 0x1A66, 0x482C, 0xAC, 0x52, 0x13, 0x1A,
            0xA0, 0x8A, 0x04, 0x8F);

// ---- Enumerations -----------------------------------------------------------

// Bit flags.
typedef enum FsiFileSystems {
  FsiFileSystemNone = 0x00000000,
  FsiFileSystemISO9660 = 0x00000001,
  FsiFileSystemJoliet = 0x00000002,
  FsiFileSystemUDF = 0x00000004,
  FsiFileSystemUnknown = 0x40000000
} FsiFileSystems;

typedef enum FsiItemType {
  FsiItemNotFound = 0,
  FsiItemDirectory = 1,
  FsiItemFile = 2
} FsiItemType;

// The boot image's emulation; other values may exist. Default: none.
typedef enum EmulationType {
  EmulationNone = 0,
  Emulation12MFloppy = 1,
  Emulation144MFloppy = 2,
  Emulation288MFloppy = 3,
  EmulationHardDisk = 4
} EmulationType;

// The boot catalogue's platform byte. Default: x86.
typedef enum PlatformId {
  PlatformX86 = 0x00,
  PlatformPowerPC = 0x01,
  PlatformMac = 0x02,
  PlatformEFI = 0xEF
} PlatformId;

// ---- Interfaces -------------------------------------------------------------

struct IFsiItem;
struct IFsiDirectoryItem;
struct IFsiFileItem;
struct IBootOptions;
struct IFileSystemImageResult;
struct IProgressItem;
struct IProgressItems;
struct IEnumFsiItems;
struct IEnumProgressItems;

// What a directory item and a file item share: name, path and times.
struct IFsiItem : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pVal) = 0;
  // The path from the image root, beginning with "\".
  virtual HRESULT STDMETHODCALLTYPE get_FullPath(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CreationTime(DATE* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CreationTime(DATE newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastAccessedTime(DATE* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LastAccessedTime(DATE newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastModifiedTime(DATE* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LastModifiedTime(DATE newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsHidden(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsHidden(VARIANT_BOOL newVal) = 0;
  // The item's name and path as one file system of the image spells them.
  virtual HRESULT STDMETHODCALLTYPE FileSystemName(FsiFileSystems fileSystem,
                                                   BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE FileSystemPath(FsiFileSystems fileSystem,
                                                   BSTR* pVal) = 0;
};

struct IEnumFsiItems : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, IFsiItem** rgelt,
                                         ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFsiItems** ppEnum) = 0;
};

// A directory of the image. Adding a name that the directory already holds
// fails with IMAPI_E_DUP_NAME and changes nothing.
struct IFsiDirectoryItem : public IFsiItem {
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT** NewEnum) = 0;
  // The item at `path`, relative to this directory.
  virtual HRESULT STDMETHODCALLTYPE get_Item(BSTR path, IFsiItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnumFsiItems(
      IEnumFsiItems** NewEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddDirectory(BSTR path) = 0;
  // The image keeps its own reference on `fileData`.
  virtual HRESULT STDMETHODCALLTYPE AddFile(BSTR path, IStream* fileData) = 0;
  // Adds a directory of the disk with all its contents, under its own name
  // when includeBaseDirectory is VARIANT_TRUE.
  virtual HRESULT STDMETHODCALLTYPE AddTree(
      BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) = 0;
  virtual HRESULT STDMETHODCALLTYPE Add(IFsiItem* item) = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove(BSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveTree(BSTR path) = 0;
};

struct IFsiFileItem : public IFsiItem {
  virtual HRESULT STDMETHODCALLTYPE get_DataSize(LONGLONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DataSize32BitLow(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DataSize32BitHigh(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Data(IStream** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Data(IStream* newVal) = 0;
};

// El Torito boot image options; only the boot image is required.
struct IBootOptions : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_BootImage(IStream** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Manufacturer(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Manufacturer(BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PlatformId(PlatformId* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PlatformId(PlatformId newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Emulation(EmulationType* pVal) = 0;
  // IMAPI_E_BOOT_EMULATION_IMAGE_SIZE_MISMATCH when the assigned image does
  // not fit the emulation.
  virtual HRESULT STDMETHODCALLTYPE put_Emulation(EmulationType newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ImageSize(ULONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE AssignBootImage(IStream* newVal) = 0;
};

// One file's span of blocks in a result image.
struct IProgressItem : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* desc) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FirstBlock(ULONG* block) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastBlock(ULONG* block) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BlockCount(ULONG* blocks) = 0;
};

struct IEnumProgressItems : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, IProgressItem** rgelt,
                                         ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumProgressItems** ppEnum) = 0;
};

struct IProgressItems : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT** NewEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(long Index,
                                             IProgressItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(long* Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProgressItemFromBlock(
      ULONG block, IProgressItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProgressItemFromDescription(
      BSTR description, IProgressItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnumProgressItems(
      IEnumProgressItems** NewEnum) = 0;
};

// The finished image: its bytes are produced as the stream is read.
struct IFileSystemImageResult : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_ImageStream(IStream** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProgressItems(
      IProgressItems** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalBlocks(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BlockSize(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DiscId(BSTR* pVal) = 0;
};

// The image under construction: a tree below get_Root, the file systems to
// create, the volume name, boot options, and CreateResultImage.
struct IFileSystemImage : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Root(IFsiDirectoryItem** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SessionStartBlock(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SessionStartBlock(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FreeMediaBlocks(LONG* pVal) = 0;
  // 0 sets no limit on the image's size.
  virtual HRESULT STDMETHODCALLTYPE put_FreeMediaBlocks(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMaxMediaBlocksFromDevice(
      IDiscRecorder2* discRecorder) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UsedBlocks(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VolumeName(BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ImportedVolumeName(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BootImageOptions(
      IBootOptions** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BootImageOptions(
      IBootOptions* newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileCount(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DirectoryCount(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WorkingDirectory(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WorkingDirectory(BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ChangePoint(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StrictFileSystemCompliance(
      VARIANT_BOOL* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StrictFileSystemCompliance(
      VARIANT_BOOL newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UseRestrictedCharacterSet(
      VARIANT_BOOL* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UseRestrictedCharacterSet(
      VARIANT_BOOL newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileSystemsToCreate(
      FsiFileSystems* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FileSystemsToCreate(
      FsiFileSystems newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileSystemsSupported(
      FsiFileSystems* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UDFRevision(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UDFRevision(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UDFRevisionsSupported(
      SAFEARRAY** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChooseImageDefaults(
      IDiscRecorder2* discRecorder) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChooseImageDefaultsForMediaType(
      IMAPI_MEDIA_PHYSICAL_TYPE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ISO9660InterchangeLevel(
      LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ISO9660InterchangeLevel(
      LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ISO9660InterchangeLevelsSupported(
      SAFEARRAY** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateResultImage(
      IFileSystemImageResult** resultStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE Exists(BSTR fullPath,
                                           FsiItemType* itemType) = 0;
  virtual HRESULT STDMETHODCALLTYPE CalculateDiscIdentifier(
      BSTR* discIdentifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE IdentifyFileSystemsOnDisc(
      IDiscRecorder2* discRecorder, FsiFileSystems* fileSystems) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultFileSystemForImport(
      FsiFileSystems fileSystems, FsiFileSystems* importDefault) = 0;
  virtual HRESULT STDMETHODCALLTYPE ImportFileSystem(
      FsiFileSystems* importedFileSystem) = 0;
  virtual HRESULT STDMETHODCALLTYPE ImportSpecificFileSystem(
      FsiFileSystems fileSystemToUse) = 0;
  virtual HRESULT STDMETHODCALLTYPE RollbackToChangePoint(
      LONG changePoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockInChangePoint() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDirectoryItem(
      BSTR name, IFsiDirectoryItem** newItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFileItem(BSTR name,
                                                   IFsiFileItem** newItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeNameUDF(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeNameJoliet(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeNameISO9660(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StageFiles(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StageFiles(VARIANT_BOOL newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MultisessionInterfaces(
      SAFEARRAY** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MultisessionInterfaces(
      SAFEARRAY* newVal) = 0;
};

#endif  // ZARAZOD_PORT_IMAPI2FS_H_
