// The hive file: its format both ways, atomic saves, changes by others,
// two processes writing at once, and a damaged file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "registry_fixture.h"

namespace zzreg {
namespace {

// Drives the Reg* calls and compares what they did with the bytes of the registry file at `hive_`.
// Some tests make keys through the calls and then read the file; others plant a file and open keys
// from it. No test has a reload step: the store must notice by itself that the file has been
// replaced, that the environment names another one, or that a damaged file was mended. The later
// tests cover sharing between processes, refusal of unreadable text, and how the path is chosen
// when ZARAZOD_REGISTRY is unset.
TEST_F(RegistryTest, WritesTheExportFormat) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor");
  SetText(key, L"Name", L"a \"b\" c:\\d \u00e9");
  SetDword(key, L"Count", 42);
  SetText(key, L"Path", L"%A%", REG_EXPAND_SZ);
  const BYTE blob[] = {1, 2, 0xAB};
  RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob);
  SetText(key, nullptr, L"first");  // written first whatever its order
  RegCloseKey(key);
  RegCloseKey(Create(HKEY_CURRENT_USER, L"Empty"));
  // The whole file is compared, so section order, blank lines and bare LF endings count too.
  // SOFTWARE gets a section although only its subkey was asked for. 42 becomes 0000002a, é is
  // stored as the UTF-8 bytes C3 A9, and `%A%` becomes the UTF-16LE units 25,00 41,00 25,00
  // followed by a 00,00 terminator.
  EXPECT_EQ(
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n"
      "@=\"first\"\n"
      "\"Name\"=\"a \\\"b\\\" c:\\\\d \xc3\xa9\"\n"
      "\"Count\"=dword:0000002a\n"
      "\"Path\"=hex(2):25,00,41,00,25,00,00,00\n"
      "\"Blob\"=hex:01,02,ab\n"
      "\n"
      "[HKEY_CURRENT_USER\\Empty]\n"
      "\n",
      zztest::ReadFileBytes(hive_));
}

// What a person or Windows' own export may hand us: CR LF, comments,
// continued hex lists, the classes root by its own name, removals, and
// text that does not fit a "..." line kept as hex(1).
TEST_F(RegistryTest, ReadsHandWrittenAndExportedFiles) {
  // The raw text has a single backslash at the end of the `Long` line, which joins it to the
  // indented 04,05. The `Lines` bytes are UTF-16LE for a, line feed, b and a terminator. `dword:1`
  // also shows that fewer than eight digits are accepted.
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; written by hand\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32]\r\n"
      "@=\"C:\\\\lib\\\\x.so\"\r\n"
      "\"ThreadingModel\"=\"Apartment\"\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Data]\r\n"
      "\"Long\"=hex:00,01,02,03,\\\r\n"
      "  04,05\r\n"
      "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\r\n"
      "\"Gone\"=dword:1\r\n"
      "\"Gone\"=-\r\n"
      "[HKEY_CURRENT_USER\\Dropped\\Sub]\r\n"
      "[-HKEY_CURRENT_USER\\Dropped]\r\n";
  // The same text is read first as plain bytes and then as UTF-16LE behind the FF FE mark. The
  // second pass replaces a file that was already read, so its opens must work from the new
  // content.
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16);
    zztest::WriteFileBytes(
        hive_, utf16 ? "\xFF\xFE" + zztest::EncodeUtf16Le(zztest::Widen(text)) : text);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT,
                                           L"CLSID\\{1}\\InprocServer32", 0,
                                           KEY_READ, &key));
    EXPECT_EQ(L"C:\\lib\\x.so", Text(key, nullptr));
    EXPECT_EQ(L"Apartment", Text(key, L"ThreadingModel"));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, L"Data", 0, KEY_READ, &key));
    DWORD type = 0;
    EXPECT_EQ((std::vector<BYTE>{0, 1, 2, 3, 4, 5}), Data(key, L"Long", &type));
    EXPECT_EQ(L"a\nb", Text(key, L"Lines", &type));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // `Text` reports a failed query as text with the error code in it; 2 is ERROR_FILE_NOT_FOUND.
    // The later `=-` line has undone the earlier assignment.
    EXPECT_EQ(L"<error 2>", Text(key, L"Gone"));
    RegCloseKey(key);
    // `Dropped` was only made on the way to `Dropped\Sub`; removing it must take the subkey along.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExW(HKEY_CURRENT_USER, L"Dropped", 0, KEY_READ, &key));
  }
}

// Everything a save writes reads back the same, including long hex lists
// that wrap and text that needs hex(1).
TEST_F(RegistryTest, SavedFileReadsBackTheSame) {
  HKEY key = Create(HKEY_USERS, L"S-1\\Round");
  // 300 bytes are too many for one hex line. Multiplying by 7 and keeping the low byte runs
  // through all 256 byte values before repeating, for example 37 * 7 = 259, stored as 3.
  std::vector<BYTE> big(300);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
  RegSetValueExW(key, L"Big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
  SetText(key, L"Tab", L"a\tb");
  SetText(key, L"Astral", L"\U0001F600");
  // The literal adds its own terminator after the two written ones, so `sizeof` covers nine
  // characters: one, null, two, null, and the closing null of the list.
  const wchar_t multi[] = L"one\0two\0";
  RegSetValueExW(key, L"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                 sizeof multi);
  // Three bytes do not fit the `dword:` form, which stands for four. Both the odd length and the
  // REG_DWORD type have to survive the save.
  const BYTE odd[] = {9, 8, 7};
  RegSetValueExW(key, L"OddDword", 0, REG_DWORD, odd, sizeof odd);
  RegCloseKey(key);
  const std::string first = zztest::ReadFileBytes(hive_);
  // Makes sure the file really contains a wrapped list and an hex(1) value; without these the
  // round trip below would prove less than it seems to.
  for (const std::string& line : {std::string("\\\n  "), std::string("\"Tab\"=hex(1):")}) {
    EXPECT_NE(std::string::npos, first.find(line)) << line;
  }
  // Another file name makes the store read this one from scratch.
  const std::string copy = dir_.File("copy.reg");
  zztest::WriteFileBytes(copy, first);
  setenv("ZARAZOD_REGISTRY", copy.c_str(), 1);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_USERS, L"S-1\\Round", 0, KEY_ALL_ACCESS, &key));
  DWORD type;
  EXPECT_EQ(big, Data(key, L"Big", &type));
  EXPECT_EQ(L"a\tb", Text(key, L"Tab"));
  EXPECT_EQ(L"\U0001F600", Text(key, L"Astral"));
  EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<const BYTE*>(multi),
                              reinterpret_cast<const BYTE*>(multi) + sizeof multi),
            Data(key, L"Multi", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
  EXPECT_EQ((std::vector<BYTE>{9, 8, 7}), Data(key, L"OddDword", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  // A change saves the same text plus that change.
  SetDword(key, L"Extra", 1);
  RegCloseKey(key);
  const std::string second = zztest::ReadFileBytes(copy);
  // The last character of `first` is the newline of the blank line that closes the section.
  // `Extra` goes in before that blank line, so the two files agree only up to there.
  EXPECT_EQ(first.substr(0, first.size() - 1), second.substr(0, first.size() - 1));
}

TEST_F(RegistryTest, SavesByRenamingANewFileAndLeavesNoTemporaries) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Atomic");
  SetDword(key, L"a", 1);
  struct stat before;
  ASSERT_EQ(0, stat(hive_.c_str(), &before));
  // A reader that opened the old file keeps a whole old file.
  const std::string old_text = zztest::ReadFileBytes(hive_);
  SetDword(key, L"b", 2);
  struct stat after;
  ASSERT_EQ(0, stat(hive_.c_str(), &after));
  // The old and new files exist side by side until the rename, so their inode numbers must differ.
  // Writing in place would have kept the number.
  EXPECT_NE(before.st_ino, after.st_ino);
  // The list is exact: the lock file stays after a save, while a leftover temporary would show up
  // as a third name.
  EXPECT_EQ((std::vector<std::string>{"registry.reg", "registry.reg.lock"}),
            zztest::ListDir(dir_.path()));
  EXPECT_NE(std::string::npos, zztest::ReadFileBytes(hive_).find("\"b\"=dword:00000002"));
  EXPECT_NE(old_text, zztest::ReadFileBytes(hive_));
  RegCloseKey(key);
}

TEST_F(RegistryTest, SeesChangesMadeToTheFileByOthers) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Shared");
  SetText(key, L"v", L"mine");
  EXPECT_EQ(L"mine", Text(key, L"v"));
  // Another process (or a person) replaces the file.
  std::string text = zztest::ReadFileBytes(hive_);
  text.replace(text.find("mine"), 4, "theirs, longer");
  zztest::WriteFileBytes(hive_ + ".new", text);
  // The new text is completed under another name first, so the store cannot meet a half-written
  // file.
  ASSERT_EQ(0, rename((hive_ + ".new").c_str(), hive_.c_str()));
  // `key` was opened before the replacement and is not reopened. The handle has to lead to the
  // newly read key, not to the values held before.
  EXPECT_EQ(L"theirs, longer", Text(key, L"v"));
  // And a change of ours keeps theirs.
  SetDword(key, L"w", 5);
  // Had the save started from the older values in memory, "mine" would be back in the file.
  EXPECT_EQ(L"theirs, longer", Text(key, L"v"));
  RegCloseKey(key);
}

// Children write distinct values at the same time; under the lock each
// re-reads the file before its change, so none is lost.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kChildren = 4;
  constexpr int kWrites = 25;
  // The key exists and its handle is closed before the fork, so the children only add values and
  // each opens a handle of its own.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Race"));
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY key = nullptr;
      // `_exit` keeps a child from running the exit handlers and flushing the buffers it inherited
      // from the test process. Codes 2 and 3 tell a failed open from a failed write in the
      // parent's message.
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Race", 0, KEY_ALL_ACCESS, &key) != 0) _exit(2);
      for (int i = 0; i < kWrites; ++i) {
        const std::wstring name = L"c" + std::to_wstring(c) + L"_" + std::to_wstring(i);
        if (SetDword(key, name.c_str(), static_cast<DWORD>(c * 1000 + i)) != 0) _exit(3);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Race", 0, KEY_READ, &key));
  DWORD values = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, &values, nullptr,
                                            nullptr, nullptr, nullptr));
  // 4 children with 25 writes make 100 values; a save based on an outdated file would leave fewer.
  EXPECT_EQ(static_cast<DWORD>(kChildren * kWrites), values);
  DWORD type;
  const std::vector<BYTE> last = Data(key, L"c3_24", &type);
  ASSERT_EQ(4u, last.size());
  // Child 3 stored 3 * 1000 + 24 in its last write.
  EXPECT_EQ(3024u, *reinterpret_cast<const DWORD*>(last.data()));
  RegCloseKey(key);
}

TEST_F(RegistryTest, ADamagedFileIsAnErrorAndIsNeverWrittenOver) {
  // The sections before the bad fifth line are valid, yet opening `Good` must fail as well: the
  // file is refused as a whole, not read up to the damage.
  const std::string damaged =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_CURRENT_USER\\Good]\n"
      "\"a\"=dword:00000001\n"
      "\"b\"=dword:zz\n";
  zztest::WriteFileBytes(hive_, damaged);
  testing::internal::CaptureStderr();
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_BADDB,
            RegOpenKeyExW(HKEY_CURRENT_USER, L"Good", 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_BADDB, RegCreateKeyExW(HKEY_CURRENT_USER, L"New", 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_BADDB, SetDword(HKEY_CURRENT_USER, L"x", 1));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find(hive_)) << err;
  EXPECT_NE(std::string::npos, err.find("line 5")) << err;
  // Said once, not at every call.
  EXPECT_EQ(err.find("line 5"), err.rfind("line 5")) << err;
  EXPECT_EQ(damaged, zztest::ReadFileBytes(hive_));

  // Once mended, the registry works again.
  zztest::WriteFileBytes(hive_, damaged.substr(0, damaged.rfind("\"b\"")));
  // The cut just before `"b"` leaves the first four lines. The earlier failure must not stick once
  // the file has changed.
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, L"Good", 0, KEY_READ, &key));
  RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedFileCases) {
  // Each text has one defect, and apart from the first they all start with the right header, so
  // the refusal comes from the later line. The last one holds the byte FF, which cannot occur in
  // UTF-8.
  const char* const cases[] = {
      "REGEDIT4\n",
      "Windows Registry Editor Version 5.00\n\"a\"=\"before any section\"\n",
      "Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\x]\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\x\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\x]\n\"a\"=hex:1g\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\x]\n\"a\"=\"open\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\x]\n\"a\"=qword:1\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\x]\nplain words\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\x]\n\"a\"=\"\xff\"\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    zztest::WriteFileBytes(hive_, text);
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, L"x", 0, KEY_READ, &key));
    // Every damaged file must be reported, so the limit of one message applies to one state of the
    // file and not to the whole process.
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("registry file"));
  }
  // An empty file holds nothing, and is no damage.
  zztest::WriteFileBytes(hive_, "");
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_CURRENT_USER, L"x", 0, KEY_READ, &key));
}

TEST_F(RegistryTest, HiveLocationFromTheEnvironment) {
  unsetenv("ZARAZOD_REGISTRY");
  const std::string config = dir_.File("config");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  RegCloseKey(Create(HKEY_CURRENT_USER, L"Here"));
  // With no ZARAZOD_REGISTRY, XDG_CONFIG_HOME decides. Nothing in this test makes the `zarazod`
  // directory, so the save has to.
  EXPECT_TRUE(zztest::FileExists(config + "/zarazod/registry.reg"));
  unsetenv("XDG_CONFIG_HOME");
  const std::string home = dir_.File("home");
  const char* old_home = getenv("HOME");
  // Copied because the `setenv` below may invalidate the pointer that `getenv` returned.
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  RegCloseKey(Create(HKEY_CURRENT_USER, L"There"));
  EXPECT_TRUE(zztest::FileExists(home + "/.config/zarazod/registry.reg"));
  setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace zzreg
