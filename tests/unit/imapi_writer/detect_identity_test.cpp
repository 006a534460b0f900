// Finding the writers, and what each one is: name, letter, capabilities.
#include <objbase.h>

#include "fakes.h"
#include "imapi/qvprofiles.h"
#include "writer_fixture.h"

namespace zzwriter {
namespace {

using qvlib::CQVIMAPIWriter;

TEST_F(WriterTest, DetectionKeepsTheMastersOrderAndSkipsWhatCannotWrite) {
  optical::DriveDescription dvd = Drive(L'E');
  optical::DriveDescription reader = Drive(L'F');
  // With read-only profiles alone, the drive is no writer.
  reader.profiles = {optical::kProfileCdRom, optical::kProfileDvdRom};
  reader.medium = optical::kProfileDvdRom;
  optical::DriveDescription broken = Drive(L'G');
  broken.init_fails = true;
  optical::DriveDescription plus_only = Drive(L'H');
  // DVD+ profiles carry media flags but do not count as recordable, so a drive that has nothing
  // else is left out. The flags test below shows the same for 0x1A, 0x1B, 0x2A and 0x2B.
  plus_only.profiles = {optical::kProfileDvdPlusR, optical::kProfileDvdPlusRw,
                        optical::kProfileDvdPlusRDual};
  plus_only.medium = optical::kProfileDvdPlusR;
  optical::DriveDescription slot = Drive(L'I');
  // A drive that cannot load its own medium is still a writer; only m_bCanLoadMedia turns 0.
  slot.can_load = false;
  slot.vendor = L"SLOT";
  Detect({dvd, reader, broken, plus_only, slot});

  ASSERT_EQ(2u, manager_.m_writers.size());
  EXPECT_EQ(L'E', manager_.m_writers[0]->m_cDriveLetter);
  EXPECT_EQ(L'I', manager_.m_writers[1]->m_cDriveLetter);
  EXPECT_EQ(1, manager_.m_writers[0]->m_bCanLoadMedia);
  EXPECT_EQ(0, manager_.m_writers[1]->m_bCanLoadMedia);
  // One line for each drive that was kept, E and I; the three skipped ones must not log it.
  EXPECT_EQ(2, log_.Count(L"Info:    new CQVIMAPIWriter"));
  // Only the drive that cannot be initialised has a line of its own, and
  // at info level.
  EXPECT_EQ(1, log_.CountContaining(L"invalid device"));
  EXPECT_EQ(1, log_.CountContaining(
                   L"Info:    InitializeDiscRecorder() has failed (0x"));
  EXPECT_EQ(0, log_.CountContaining(L"get_Item"));
  EXPECT_EQ(0, log_.CountContaining(L"CoCreateInstance() has failed"));
}

TEST_F(WriterTest, MachineWithoutDrivesGivesNoWriterAndSuccess) {
  Detect({});
  // Run again by hand, so that the test sees the result itself: finding no drive is not an error.
  EXPECT_EQ(S_OK, manager_.DetectWriters());
  EXPECT_TRUE(manager_.m_writers.empty());
}

TEST_F(WriterTest, MachineOfOnlyReadersAnswersTheLastStepsSuccess) {
  optical::DriveDescription reader = Drive(L'E');
  reader.profiles = {optical::kProfileDvdRom};
  reader.medium = optical::kProfileDvdRom;
  Detect({reader});
  EXPECT_TRUE(manager_.m_writers.empty());
  EXPECT_EQ(S_OK, manager_.DetectWriters());
}

TEST_F(WriterTest, DetectionWithoutTheTableIsASuccessWithoutWriters) {
  // Never created: no table, no disc master.
  EXPECT_EQ(S_OK, manager_.DetectWriters());
  EXPECT_TRUE(manager_.m_writers.empty());
}

TEST_F(WriterTest, EmulatedWriterTakesNameLetterAndCapabilities) {
  optical::DriveDescription drive = Drive(L'K');
  drive.vendor = L"ACME";
  drive.product = L"Burner 9";
  drive.revision = L"2.10";
  // The flags of the profiles are OR-ed: CD-R brings 0x6, DVD+R brings 0x50, and the one in
  // between adds nothing, which makes 0x56.
  drive.profiles = {optical::kProfileCdRecordable,
                    optical::kProfileDvdDashRewritable,  // no row: adds 0
                    optical::kProfileDvdPlusR};
  Detect({drive});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  EXPECT_STREQ(L"ACME Burner 9 2.10", writer->m_strName.GetString());
  EXPECT_EQ(L'K', writer->m_cDriveLetter);
  EXPECT_EQ(0x6u | 0x50u, writer->m_dwCapabilities);
  EXPECT_EQ(0, writer->m_bLocked);
  EXPECT_EQ(nullptr, writer->m_pProgEvent);
  EXPECT_NE(0u, writer->m_dwDiscRecorder);
  // At least once, as the same profile may be logged by more than one step.
  EXPECT_GE(log_.Count(L"Info:    Drive supports IMAPI_PROFILE_TYPE_DVD_PLUS_R"), 1);
  EXPECT_EQ(0, log_.Count(
                   L"Info:    Drive supports IMAPI_PROFILE_TYPE_DVD_DASH_REWRITABLE"));
}

// One recorder and what the writer should make of it. A nullopt text stands for a getter that
// fails; `warnings` lists the getters expected in the log, in call order.
struct IdentityCase {
  std::optional<std::wstring> vendor, product, revision;
  std::wstring name;
  std::vector<std::string> warnings;
};

TEST_F(WriterTest, MissingIdentityTextsLeaveTheirPieceEmpty) {
  // Sets up the manager and its table without any drive, so that the writers built by hand below
  // have somewhere to register their recorder.
  Detect({});
  // Longer than a piece may be: 300 characters are cut to 259, and the separators and the
  // following pieces are still added.
  const std::wstring long_vendor(300, L'v');
  const IdentityCase cases[] = {
      {L"V", L"P", L"R", L"V P R", {}},
      {std::nullopt, L"P", L"R", L" P R", {"get_VendorId"}},
      {L"V", std::nullopt, L"R", L"V  R", {"get_ProductId"}},
      {std::nullopt, std::nullopt, std::nullopt, L"  ",
       {"get_VendorId", "get_ProductId", "get_ProductRevision"}},
      {long_vendor, L"P", L"", std::wstring(259, L'v') + L" P ", {}},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(zztest::Utf8(c.name));
    // Leaves only the lines of this one writer to be read below.
    log_.TakeNew();
    FakeRecorder* recorder = new FakeRecorder;
    recorder->vendor = c.vendor;
    recorder->product = c.product;
    recorder->revision = c.revision;
    {
      // The inner scope destroys the writer before the log and the reference count are checked.
      CQVIMAPIWriter writer(&manager_, recorder);
      EXPECT_STREQ(c.name.c_str(), writer.m_strName.GetString());
      // No volume path: the base's letter stays.
      EXPECT_EQ(0, writer.m_cDriveLetter);
      EXPECT_GT(recorder->references(), 1u);  // held by the table
    }
    std::vector<std::wstring> lines = log_.TakeNew();
    std::vector<std::string> warnings;
    for (const std::wstring& line : lines) {
      if (line.rfind(L"Warning: pDiscRecorder->", 0) == 0) {
        // 24 is the length of the prefix: 9 characters for "Warning: " and 15 for
        // "pDiscRecorder->". What follows, up to the next space, is the getter's name.
        std::string text = zztest::Utf8(line.substr(24));
        warnings.push_back(text.substr(0, text.find(' ')));
      }
    }
    EXPECT_EQ(c.warnings, warnings);
    // The writer's end revoked the table's reference; nothing else was kept.
    EXPECT_EQ(1u, recorder->references());
    // Gives up the test's own reference, the last one, which deletes the fake.
    recorder->Release();
  }
}

TEST_F(WriterTest, WriterWithoutManagerHasNoDrive) {
  FakeRecorder* recorder = new FakeRecorder;
  {
    // Without a manager there is no table to register with, so the recorder's number stays 0, no
    // name is read, and the operations fail with an error code instead of reaching a drive.
    CQVIMAPIWriter writer(nullptr, recorder);
    EXPECT_EQ(nullptr, writer.m_pIMAPIManager);
    EXPECT_EQ(0u, writer.m_dwDiscRecorder);
    EXPECT_TRUE(writer.m_strName.IsEmpty());
    EXPECT_EQ(E_POINTER, writer.EjectTray());
    EXPECT_EQ(E_INVALIDARG, writer.DoBurnISOImage(L"C:\\x.iso", true));
  }
  recorder->Release();
}

// The profiles a recorder claims, and the two answers expected from them: the OR of their media
// flags, and whether at least one counts as recordable. The two are independent, as a profile can
// give either one without the other.
struct FlagsCase {
  const char* what;
  std::vector<ProfileElement> profiles;
  DWORD flags;
  bool can_write;
};

TEST(MediaFlagsTest, SupportedProfilesGiveFlagsAndTheRecordableAnswer) {
  // These tests have no fixture, so the flag table has to be filled here before the first lookup.
  qvlib::FillProfileMediaFlags();
  std::vector<ProfileElement> all;
  size_t count = 0;
  const qvlib::ProfileName* names = qvlib::ProfileNames(&count);
  // Takes in the first and last names, 0x0 and 0xFFFF, as well; they must not disturb the result.
  for (size_t i = 0; i < count; ++i) all.push_back({names[i].profile});
  // The DVD-RAM and DVD+ case gives 0x1000 | 0x51 | 0x50 | 0x500 = 0x1551. An element that is not
  // VT_I4 adds neither flags nor recordability: CD-R (0x09) stored as VT_BSTR would otherwise
  // bring 0x6 and true, but only the 0x10 behind it counts.
  const FlagsCase cases[] = {
      {"none", {}, 0, false},
      {"cd-r", {{0x09}}, 0x6, true},
      {"dvd-ram and dvd+ only", {{0x12}, {0x1A}, {0x1B}, {0x2A}, {0x2B}},
       0x1000 | 0x51 | 0x50 | 0x500, false},
      {"dvd-rw restricted overwrite has no row", {{0x13}}, 0, true},
      {"a wrong element is skipped", {{0x09, VT_BSTR}, {0x41, VT_I2}, {0x10}},
       0x10, false},
      {"mo write once and hd dvd-r", {{0x04}, {0x51}}, 0, true},
      {"every profile counts",
       all,
       0x2 | 0x6 | 0x3 | 0x10 | 0x30 | 0x50 | 0x31 | 0x51 | 0x300 | 0x500 |
           0x1000 | 0x2000000 | 0x6000001 | 0x6000000,
       true},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRecorder* recorder = new FakeRecorder;
    recorder->supported = c.profiles;
    // Has to start out false, because the function may leave the answer as it was, as the two
    // failing calls at the end show.
    bool can_write = false;
    EXPECT_EQ(c.flags, qvlib::GetSupportedMediaFlags(recorder, &can_write));
    EXPECT_EQ(c.can_write, can_write);
    recorder->Release();
  }
  bool untouched = true;
  EXPECT_EQ(0u, qvlib::GetSupportedMediaFlags(nullptr, &untouched));
  FakeRecorder* failing = new FakeRecorder;
  failing->supported_fails = true;
  EXPECT_EQ(0u, qvlib::GetSupportedMediaFlags(failing, &untouched));
  EXPECT_TRUE(untouched);  // never cleared
  failing->Release();
}

TEST(MediaFlagsTest, ProfileTablesHoldThePublishedRows) {
  size_t count = 0;
  const qvlib::ProfileName* names = qvlib::ProfileNames(&count);
  ASSERT_EQ(31u, count);
  EXPECT_EQ(0x0, names[0].profile);
  EXPECT_STREQ(L"IMAPI_PROFILE_TYPE_INVALID", names[0].name);
  EXPECT_EQ(0xFFFF, names[30].profile);
  EXPECT_STREQ(L"IMAPI_PROFILE_TYPE_NON_STANDARD", names[30].name);
  EXPECT_STREQ(L"IMAPI_PROFILE_TYPE_BD_R_SEQUENTIAL", qvlib::ProfileNameOf(0x41));
  for (size_t i = 1; i < count; ++i) {
    // Strictly rising, so the names are sorted and no profile appears twice.
    EXPECT_LT(names[i - 1].profile, names[i].profile);
    EXPECT_TRUE(optical::IsKnownProfile(names[i].profile));
  }
  qvlib::FillProfileMediaFlags();
  qvlib::FillProfileMediaFlags();  // a second fill adds nothing
  const qvlib::ProfileFlagTable& table = qvlib::ProfileMediaFlags();
  // Fewer rows than the 31 names: a profile without a row simply contributes no flags.
  ASSERT_EQ(16u, table.size());
  EXPECT_EQ(std::make_pair(LONG{0x08}, DWORD{0x2}), table.front());
  EXPECT_EQ(std::make_pair(LONG{0x1A}, DWORD{0x51}), table[7]);
  EXPECT_EQ(std::make_pair(LONG{0x42}, DWORD{0x6000000}), table.back());
}

}  // namespace
}  // namespace zzwriter
