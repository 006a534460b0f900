// The vtable slot of every member of the recording and image interfaces.
// A host compiled against the SDK's declarations calls our objects through
// their vtables by slot number, not by name: a member declared one place off
// here would make such a host call a different method (a put where it meant
// a get), with no compiler or linker to notice. So each table below is the
// published member order, and the test reads the slot each member really
// has from our declarations.
//
// The slot comes from a pointer to the virtual member: in the Itanium C++
// ABI (GCC and Clang, mingw included) its first word is 1 plus the member's
// byte offset in the vtable.
#include <imapi2.h>
#include <imapi2fs.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

#if !defined(__GNUC__)
#error "slot numbers are read the Itanium C++ ABI way"
#endif

// IUnknown's three slots and IDispatch's four come first.
constexpr std::size_t kFirstAfterIDispatch = 7;

// Takes the slot out of the pointer's own bits, so no object is needed and abstract interfaces
// work as they are. A non-virtual member gives SIZE_MAX, which matches no expected slot and so
// fails the comparison in ExpectOrder.
template <typename MemberPointer>
std::size_t SlotOf(MemberPointer member) {
  // A member pointer is wider than one word here, since it also carries an adjustment of this.
  // Only the first word is read, and this check keeps the copy from running past the end of the
  // pointer.
  static_assert(sizeof(member) >= sizeof(std::uintptr_t), "not a member pointer");
  std::uintptr_t word = 0;
  // Copied byte by byte because the language has no cast from a member pointer to an integer.
  std::memcpy(&word, &member, sizeof(word));
  // An odd word marks a virtual member; anything else is no slot at all.
  if ((word & 1) == 0) return SIZE_MAX;
  // Takes off the mark and divides by the size of one vtable entry. With 8-byte pointers a word of
  // 57 means offset 56 and slot 7, the first one after IDispatch; with 4-byte pointers the same
  // slot reads 29.
  return (word - 1) / sizeof(void*);
}

// One row of a table: the slot is measured from the declaration when the row is built, and the
// name only serves the failure message.
struct Member {
  const char* name;
  std::size_t slot;
};

// Writes the name once and uses it both as text and as the member, so the two cannot drift apart.
// A member that is missing or misspelled stops the build, and so does an overloaded one, since its
// address would be ambiguous.
#define SLOT(Interface, name) Member{#name, SlotOf(&Interface::name)}

// A member added after the last one of `Interface` lands in the slot that
// follows the interface's own: so a member declared beyond the published
// list is caught too.
template <typename Interface>
struct Extended : Interface {
  // The name must not occur in any interface tested here: a member with the same signature would
  // be overridden, and would lend its old slot instead of opening a new one. It stays pure and
  // without a body, because only its address is taken and no object is ever made.
  virtual HRESULT STDMETHODCALLTYPE NextSlot() = 0;
};
template <typename Interface>
std::size_t SlotAfterLast() {
  // For IDiscMaster2, whose four members fill slots 7 to 10, this gives 11. An extra virtual
  // member anywhere in the interface pushes the number up.
  return SlotOf(&Extended<Interface>::NextSlot);
}

// Filled by position in the braces below, so the order of these fields is part of how the tables
// are written.
struct Case {
  std::string interface_name;
  // 7 for an interface that stands directly on IDispatch; for one derived from another tested
  // interface, the slot that follows the base's last member.
  std::size_t first_slot;
  // The position in this list is the expectation: entry i has to sit at first_slot + i. Sorting or
  // regrouping the rows changes what is tested.
  std::vector<Member> members;
  // Measured from the declaration and not counted from the list, so that the two can be compared.
  std::size_t slot_after_last;
};

// Checks go on after a failure, so one run shows the whole pattern: two swapped members give two
// failures, while a member inserted early shifts every later one.
void ExpectOrder(const Case& c) {
  SCOPED_TRACE(c.interface_name);
  for (std::size_t i = 0; i < c.members.size(); ++i) {
    EXPECT_EQ(c.members[i].slot, c.first_slot + i)
        << c.members[i].name << " is member " << i << " of the published order";
  }
  // The loop sees only the listed members and would pass with an extra one declared after them.
  // For IDiscRecorder2 the 21 members fill slots 7 to 27, so the next free slot has to be 28.
  EXPECT_EQ(c.slot_after_last, c.first_slot + c.members.size())
      << "the interface declares members beyond the published ones";
}

// The drive list and the drive: what the library itself calls on Windows.
TEST(InterfaceVtableOrder, DiscMasterAndRecorder) {
  // Four members at slots 7 to 10, so the slot after the last must be 11. The double underscore in
  // get__NewEnum is the get_ prefix followed by the property name _NewEnum.
  ExpectOrder({"IDiscMaster2", kFirstAfterIDispatch,
               {SLOT(IDiscMaster2, get__NewEnum), SLOT(IDiscMaster2, get_Item),
                SLOT(IDiscMaster2, get_Count), SLOT(IDiscMaster2, get_IsSupportedEnvironment)},
               SlotAfterLast<IDiscMaster2>()});
  // Slots 7 to 27. To find a member's slot, add its position counted from zero to 7: get_VendorId
  // is at position 8 and so in slot 15.
  ExpectOrder({"IDiscRecorder2", kFirstAfterIDispatch,
               {SLOT(IDiscRecorder2, EjectMedia),
                SLOT(IDiscRecorder2, CloseTray),
                SLOT(IDiscRecorder2, AcquireExclusiveAccess),
                SLOT(IDiscRecorder2, ReleaseExclusiveAccess),
                SLOT(IDiscRecorder2, DisableMcn),
                SLOT(IDiscRecorder2, EnableMcn),
                SLOT(IDiscRecorder2, InitializeDiscRecorder),
                SLOT(IDiscRecorder2, get_ActiveDiscRecorder),
                SLOT(IDiscRecorder2, get_VendorId),
                SLOT(IDiscRecorder2, get_ProductId),
                SLOT(IDiscRecorder2, get_ProductRevision),
                SLOT(IDiscRecorder2, get_VolumeName),
                SLOT(IDiscRecorder2, get_VolumePathNames),
                SLOT(IDiscRecorder2, get_DeviceCanLoadMedia),
                SLOT(IDiscRecorder2, get_LegacyDeviceNumber),
                SLOT(IDiscRecorder2, get_SupportedFeaturePages),
                SLOT(IDiscRecorder2, get_CurrentFeaturePages),
                SLOT(IDiscRecorder2, get_SupportedProfiles),
                SLOT(IDiscRecorder2, get_CurrentProfiles),
                SLOT(IDiscRecorder2, get_SupportedModePages),
                SLOT(IDiscRecorder2, get_ExclusiveAccessOwner)},
               SlotAfterLast<IDiscRecorder2>()});
}

TEST(InterfaceVtableOrder, DiscFormatInterfaces) {
  // Kept in a variable because the next table starts where this one ends: five members at slots 7
  // to 11, and 12 comes after them.
  const Case format{"IDiscFormat2", kFirstAfterIDispatch,
                    {SLOT(IDiscFormat2, IsRecorderSupported),
                     SLOT(IDiscFormat2, IsCurrentMediaSupported),
                     SLOT(IDiscFormat2, get_MediaPhysicallyBlank),
                     SLOT(IDiscFormat2, get_MediaHeuristicallyBlank),
                     SLOT(IDiscFormat2, get_SupportedMediaTypes)},
                    SlotAfterLast<IDiscFormat2>()};
  // The base is checked under its own name. If it gained a member, this check would fail while the
  // derived table, whose start moves along with it, would still pass; the fault then shows at the
  // interface that has it.
  ExpectOrder(format);

  // The 32 members follow the base's, at slots 12 to 43, which puts Write in slot 41 and
  // CancelWrite in 42. In this interface each property that has both accessors lists the put
  // before the get, the reverse of the image items below.
  const Case data{"IDiscFormat2Data", format.slot_after_last,
                  {SLOT(IDiscFormat2Data, put_Recorder),
                   SLOT(IDiscFormat2Data, get_Recorder),
                   SLOT(IDiscFormat2Data, put_BufferUnderrunFreeDisabled),
                   SLOT(IDiscFormat2Data, get_BufferUnderrunFreeDisabled),
                   SLOT(IDiscFormat2Data, put_PostgapAlreadyInImage),
                   SLOT(IDiscFormat2Data, get_PostgapAlreadyInImage),
                   SLOT(IDiscFormat2Data, get_CurrentMediaStatus),
                   SLOT(IDiscFormat2Data, get_WriteProtectStatus),
                   SLOT(IDiscFormat2Data, get_TotalSectorsOnMedia),
                   SLOT(IDiscFormat2Data, get_FreeSectorsOnMedia),
                   SLOT(IDiscFormat2Data, get_NextWritableAddress),
                   SLOT(IDiscFormat2Data, get_StartAddressOfPreviousSession),
                   SLOT(IDiscFormat2Data, get_LastWrittenAddressOfPreviousSession),
                   SLOT(IDiscFormat2Data, put_ForceMediaToBeClosed),
                   SLOT(IDiscFormat2Data, get_ForceMediaToBeClosed),
                   SLOT(IDiscFormat2Data, put_DisableConsumerDvdCompatibilityMode),
                   SLOT(IDiscFormat2Data, get_DisableConsumerDvdCompatibilityMode),
                   SLOT(IDiscFormat2Data, get_CurrentPhysicalMediaType),
                   SLOT(IDiscFormat2Data, put_ClientName),
                   SLOT(IDiscFormat2Data, get_ClientName),
                   SLOT(IDiscFormat2Data, get_RequestedWriteSpeed),
                   SLOT(IDiscFormat2Data, get_RequestedRotationTypeIsPureCAV),
                   SLOT(IDiscFormat2Data, get_CurrentWriteSpeed),
                   SLOT(IDiscFormat2Data, get_CurrentRotationTypeIsPureCAV),
                   SLOT(IDiscFormat2Data, get_SupportedWriteSpeeds),
                   SLOT(IDiscFormat2Data, get_SupportedWriteSpeedDescriptors),
                   SLOT(IDiscFormat2Data, put_ForceOverwrite),
                   SLOT(IDiscFormat2Data, get_ForceOverwrite),
                   SLOT(IDiscFormat2Data, get_MultisessionInterfaces),
                   SLOT(IDiscFormat2Data, Write),
                   SLOT(IDiscFormat2Data, CancelWrite),
                   SLOT(IDiscFormat2Data, SetWriteSpeed)},
                  SlotAfterLast<IDiscFormat2Data>()};
  ExpectOrder(data);
}

// What a progress sink reads from the report it is handed.
TEST(InterfaceVtableOrder, WriteEngineEventArgs) {
  // Seven getters at slots 7 to 13, so 14 is the next one. A swap among these would go unnoticed
  // by a host's own checks, as it would still get a plausible number, only the wrong one.
  ExpectOrder({"IWriteEngine2EventArgs", kFirstAfterIDispatch,
               {SLOT(IWriteEngine2EventArgs, get_StartLba),
                SLOT(IWriteEngine2EventArgs, get_SectorCount),
                SLOT(IWriteEngine2EventArgs, get_LastReadLba),
                SLOT(IWriteEngine2EventArgs, get_LastWrittenLba),
                SLOT(IWriteEngine2EventArgs, get_TotalSystemBuffer),
                SLOT(IWriteEngine2EventArgs, get_UsedSystemBuffer),
                SLOT(IWriteEngine2EventArgs, get_FreeSystemBuffer)},
               SlotAfterLast<IWriteEngine2EventArgs>()});
}

TEST(InterfaceVtableOrder, ImageItems) {
  // Twelve members at slots 7 to 18. The get comes before the put in each pair here, and the two
  // path functions at the end carry no prefix, being methods and not properties.
  const Case item{"IFsiItem", kFirstAfterIDispatch,
                  {SLOT(IFsiItem, get_Name), SLOT(IFsiItem, get_FullPath),
                   SLOT(IFsiItem, get_CreationTime), SLOT(IFsiItem, put_CreationTime),
                   SLOT(IFsiItem, get_LastAccessedTime),
                   SLOT(IFsiItem, put_LastAccessedTime),
                   SLOT(IFsiItem, get_LastModifiedTime),
                   SLOT(IFsiItem, put_LastModifiedTime), SLOT(IFsiItem, get_IsHidden),
                   SLOT(IFsiItem, put_IsHidden), SLOT(IFsiItem, FileSystemName),
                   SLOT(IFsiItem, FileSystemPath)},
                  SlotAfterLast<IFsiItem>()};
  ExpectOrder(item);

  // Starts from the measured end of IFsiItem, slot 19, and its ten members run to slot 28. A
  // directory is an item too, so a host reaches the item's members through the same vtable, below
  // these.
  ExpectOrder({"IFsiDirectoryItem", item.slot_after_last,
               {SLOT(IFsiDirectoryItem, get__NewEnum), SLOT(IFsiDirectoryItem, get_Item),
                SLOT(IFsiDirectoryItem, get_Count),
                SLOT(IFsiDirectoryItem, get_EnumFsiItems),
                SLOT(IFsiDirectoryItem, AddDirectory), SLOT(IFsiDirectoryItem, AddFile),
                SLOT(IFsiDirectoryItem, AddTree), SLOT(IFsiDirectoryItem, Add),
                SLOT(IFsiDirectoryItem, Remove), SLOT(IFsiDirectoryItem, RemoveTree)},
               SlotAfterLast<IFsiDirectoryItem>()});
}

TEST(InterfaceVtableOrder, BootOptions) {
  // Nine members at slots 7 to 15. AssignBootImage, the one method, comes last, after the image
  // size, and not beside get_BootImage.
  ExpectOrder({"IBootOptions", kFirstAfterIDispatch,
               {SLOT(IBootOptions, get_BootImage), SLOT(IBootOptions, get_Manufacturer),
                SLOT(IBootOptions, put_Manufacturer), SLOT(IBootOptions, get_PlatformId),
                SLOT(IBootOptions, put_PlatformId), SLOT(IBootOptions, get_Emulation),
                SLOT(IBootOptions, put_Emulation), SLOT(IBootOptions, get_ImageSize),
                SLOT(IBootOptions, AssignBootImage)},
               SlotAfterLast<IBootOptions>()});
}

// Two of its pairs put the put before the get (UDFRevision and
// ISO9660InterchangeLevel): the pairs that an order written from the
// names alone would get wrong.
TEST(InterfaceVtableOrder, FileSystemImage) {
  // Fifty members at slots 7 to 56, so the next slot must be 57. The two reversed pairs fall at
  // slots 31 and 32 for UDFRevision and at 36 and 37 for ISO9660InterchangeLevel, the put in the
  // lower one each time. Turning such a pair round to match its neighbours would make a host's put
  // arrive at the getter.
  ExpectOrder({"IFileSystemImage", kFirstAfterIDispatch,
               {SLOT(IFileSystemImage, get_Root),
                SLOT(IFileSystemImage, get_SessionStartBlock),
                SLOT(IFileSystemImage, put_SessionStartBlock),
                SLOT(IFileSystemImage, get_FreeMediaBlocks),
                SLOT(IFileSystemImage, put_FreeMediaBlocks),
                SLOT(IFileSystemImage, SetMaxMediaBlocksFromDevice),
                SLOT(IFileSystemImage, get_UsedBlocks),
                SLOT(IFileSystemImage, get_VolumeName),
                SLOT(IFileSystemImage, put_VolumeName),
                SLOT(IFileSystemImage, get_ImportedVolumeName),
                SLOT(IFileSystemImage, get_BootImageOptions),
                SLOT(IFileSystemImage, put_BootImageOptions),
                SLOT(IFileSystemImage, get_FileCount),
                SLOT(IFileSystemImage, get_DirectoryCount),
                SLOT(IFileSystemImage, get_WorkingDirectory),
                SLOT(IFileSystemImage, put_WorkingDirectory),
                SLOT(IFileSystemImage, get_ChangePoint),
                SLOT(IFileSystemImage, get_StrictFileSystemCompliance),
                SLOT(IFileSystemImage, put_StrictFileSystemCompliance),
                SLOT(IFileSystemImage, get_UseRestrictedCharacterSet),
                SLOT(IFileSystemImage, put_UseRestrictedCharacterSet),
                SLOT(IFileSystemImage, get_FileSystemsToCreate),
                SLOT(IFileSystemImage, put_FileSystemsToCreate),
                SLOT(IFileSystemImage, get_FileSystemsSupported),
                SLOT(IFileSystemImage, put_UDFRevision),
                SLOT(IFileSystemImage, get_UDFRevision),
                SLOT(IFileSystemImage, get_UDFRevisionsSupported),
                SLOT(IFileSystemImage, ChooseImageDefaults),
                SLOT(IFileSystemImage, ChooseImageDefaultsForMediaType),
                SLOT(IFileSystemImage, put_ISO9660InterchangeLevel),
                SLOT(IFileSystemImage, get_ISO9660InterchangeLevel),
                SLOT(IFileSystemImage, get_ISO9660InterchangeLevelsSupported),
                SLOT(IFileSystemImage, CreateResultImage),
                SLOT(IFileSystemImage, Exists),
                SLOT(IFileSystemImage, CalculateDiscIdentifier),
                SLOT(IFileSystemImage, IdentifyFileSystemsOnDisc),
                SLOT(IFileSystemImage, GetDefaultFileSystemForImport),
                SLOT(IFileSystemImage, ImportFileSystem),
                SLOT(IFileSystemImage, ImportSpecificFileSystem),
                SLOT(IFileSystemImage, RollbackToChangePoint),
                SLOT(IFileSystemImage, LockInChangePoint),
                SLOT(IFileSystemImage, CreateDirectoryItem),
                SLOT(IFileSystemImage, CreateFileItem),
                SLOT(IFileSystemImage, get_VolumeNameUDF),
                SLOT(IFileSystemImage, get_VolumeNameJoliet),
                SLOT(IFileSystemImage, get_VolumeNameISO9660),
                SLOT(IFileSystemImage, get_StageFiles),
                SLOT(IFileSystemImage, put_StageFiles),
                SLOT(IFileSystemImage, get_MultisessionInterfaces),
                SLOT(IFileSystemImage, put_MultisessionInterfaces)},
               SlotAfterLast<IFileSystemImage>()});
}

}  // namespace
