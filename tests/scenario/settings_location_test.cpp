// The log location from the product's settings, as a host sees it: each
// test prepares a registry file and a settings file, then a host in its own
// folder loads the module, on the virtual clock in UTC so that log names
// are known in advance.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

// Starts a host program that loads the module, then checks which log file it opened, both by what
// the host prints and by what lies on disk. A registry file leads to a settings file, whose
// LogLocation element gives the folder; the log there is UserSettingsLog.txt plus a stamp. A path
// in QV_LOG.INI wins over that chain, and without usable settings the log takes the host's own
// name in the host's folder. Each test must have its files in place before it calls Run, since the
// host is started and finished within that call.
constexpr char kHostName[] = "SettingsHost";
// The virtual clock's default instant, 2024-01-05 09:30:12, written without separators, then a
// counter. The counter tells apart logs opened at the same instant: a second one ends in _2.
constexpr char kStamp[] = ".20240105093012_1.log";
constexpr char kDefaultLog[] = "app/SettingsHost.20240105093012_1.log";
// WriteSettings puts this first so that a load and rewrite gives back the same bytes; a file
// without it could not be compared byte for byte after a load.
constexpr char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Quotes a string as .reg files do, with a backslash before each backslash or quote: C:\x becomes
// "C:\\x" with its quotes. Unescaped, the backslashes of a Windows path would be read as escapes.
std::string RegText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

class SettingsLocationTest : public ::testing::Test {
 protected:
  // The app folder has to exist before Run, which copies the host into it and makes it the working
  // directory.
  SettingsLocationTest() { MakeDirs(dir_.File("app")); }

  // `value` is the line under the product's key, if any.
  void WriteRegistry(const std::string& value) const {
    WriteFileBytes(dir_.File("registry.reg"),
                   "Windows Registry Editor Version 5.00\n\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\Tessarine]\n" +
                       value + "\n");
  }
  // Takes a path relative to the test's folder and stores its Windows form, the form in which the
  // settings path stands in the registry value.
  void PointRegistryAt(const std::string& settings) const {
    WriteRegistry("\"Settings\"=" + RegText(Utf8(dir_.WinPath(settings))));
  }
  // The settings file in the form the XML layer writes it back in.
  std::string WriteSettings(const std::string& location_element) const {
    // The two-space indent, the line breaks and the closing newline matter as much as the
    // elements: TheLogGoesWhereTheSettingsSay compares the whole file after the module has
    // rewritten it.
    const std::string bytes = std::string(kUtf8Declaration) +
                              "<TessarineSettings>\n  " + location_element +
                              "\n  <Theme>dark</Theme>\n</TessarineSettings>\n";
    WriteFileBytes(dir_.File("settings.xml"), bytes);
    return bytes;
  }

  // Copies the host afresh under kHostName, so the default log's name is known, and passes the
  // module's path ahead of the commands. An empty common_appdata stands for the ProgramData folder
  // in the test's own folder, given as a POSIX path.
  ProcessResult Run(const std::vector<std::string>& commands,
                    const std::string& common_appdata = "",
                    const std::string& clock = "2024-01-05T09:30:12") const {
    const std::string host = CopyExecutable(std::string(ZZ_HOSTS_DIR) + "/settings_host",
                                            dir_.File("app"), kHostName);
    std::vector<std::string> argv = {host, ZZ_MODULE_PATH};
    argv.insert(argv.end(), commands.begin(), commands.end());
    const std::string appdata =
        common_appdata.empty() ? dir_.File("ProgramData") : common_appdata;
    // With TZ at UTC the stamp in the log's name equals the clock string digit for digit, whatever
    // zone the machine is in.
    return RunProcess(argv,
                      {"ZARAZOD_CLOCK=virtual:" + clock, "TZ=UTC",
                       "ZARAZOD_REGISTRY=" + dir_.File("registry.reg"),
                       "ZARAZOD_COMMON_APPDATA=" + appdata},
                      dir_.File("app"));
  }

  // "open=1 base=... file=..." as the host prints it.
  std::string State(int open, const std::wstring& base, const std::wstring& file) const {
    return "open=" + std::to_string(open) + " base=" + Utf8(base) + " file=" + Utf8(file) +
           "\n";
  }

  TempDir dir_;
};

// Covers the variable expanded from a POSIX and from a Windows path, and a location with no
// variable in it. Log and settings are both checked after each load.
TEST_F(SettingsLocationTest, TheLogGoesWhereTheSettingsSay) {
  MakeDirs(dir_.File("ProgramData/Logs"));
  MakeDirs(dir_.File("custom"));
  struct Case {
    std::string element;
    std::string common_appdata;  // empty: the POSIX form of ProgramData
    std::string folder;          // where the log is expected
  };
  // The first two cases differ just in how ProgramData is spelled and must end in the same folder.
  const Case cases[] = {
      {"<LogLocation>%ProgramData%\\Logs</LogLocation>", "", "ProgramData/Logs"},
      {"<LogLocation>%ProgramData%\\Logs</LogLocation>", Utf8(dir_.WinPath("ProgramData")),
       "ProgramData/Logs"},
      {"<LogLocation>" + Utf8(dir_.WinPath("custom")) + "</LogLocation>", "", "custom"},
  };
  PointRegistryAt("settings.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element + " " + c.common_appdata);
    const std::string settings = WriteSettings(c.element);
    ProcessResult run = Run({"state"}, c.common_appdata);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The settings name a folder; the file name UserSettingsLog.txt is added by the module, and
    // the stamp goes after its .txt.
    const std::string base = c.folder + "/UserSettingsLog.txt";
    EXPECT_EQ(run.out, State(1, dir_.WinPath(base), dir_.WinPath(base + kStamp)));
    const std::string log = ReadFileBytes(dir_.File(base + kStamp));
    // FF FE is the byte order mark of UTF-16 little-endian, so this shows that the log was really
    // begun and not just created empty.
    EXPECT_EQ(log.substr(0, 2), "\xFF\xFE");
    EXPECT_FALSE(FileExists(dir_.File(kDefaultLog)));
    // Rewritten on every load, and still the product's file.
    EXPECT_EQ(ReadFileBytes(dir_.File("settings.xml")), settings);
    // Two cases expect the same file name, so a log left behind by the first could satisfy the
    // checks of the second.
    unlink(dir_.File(base + kStamp).c_str());
  }
}

// Breaks the chain from registry to log folder at one link per case. In each the host still has to
// open a log, with an empty base and the default name.
TEST_F(SettingsLocationTest, WithoutUsableSettingsTheLogStaysBesideTheHost) {
  struct Case {
    const char* what;
    std::string registry_value;  // "-": no registry file at all
    std::string settings;        // empty: no settings file
  };
  const std::string points_at_settings = "\"Settings\"=" + RegText(Utf8(dir_.WinPath("settings.xml")));
  // Good settings for the cases where the registry is at fault: were the file read all the same,
  // the base would not be empty and the case would fail.
  const std::string element = std::string(kUtf8Declaration) +
                              "<TessarineSettings><LogLocation>C:\\x</LogLocation></TessarineSettings>";
  const Case cases[] = {
      {"no registry file", "-", element},
      {"no value", "", element},
      {"empty value", "\"Settings\"=\"\"", element},
      {"no settings file", points_at_settings, ""},
      {"no element", points_at_settings,
       "<TessarineSettings><Location>C:\\x</Location></TessarineSettings>"},
      {"unreadable settings", points_at_settings, "<TessarineSettings><LogLocation>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from nothing, because the one before may have left either file. A file that
    // is not there makes unlink fail, which does no harm here.
    unlink(dir_.File("registry.reg").c_str());
    unlink(dir_.File("settings.xml").c_str());
    if (c.registry_value != "-") WriteRegistry(c.registry_value);
    if (!c.settings.empty()) WriteFileBytes(dir_.File("settings.xml"), c.settings);
    ProcessResult run = Run({"state"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, State(1, L"", dir_.WinPath(kDefaultLog)));
    EXPECT_TRUE(FileExists(dir_.File(kDefaultLog)));
    // All the cases share this log name, so it has to go before the next one checks that the file
    // exists.
    unlink(dir_.File(kDefaultLog).c_str());
  }
  // Looks at what the last case left behind, the settings cut off in the middle. That case must
  // stay last in the table, or this reads another case's file.
  EXPECT_EQ(ReadFileBytes(dir_.File("settings.xml")), "<TessarineSettings><LogLocation>")
      << "a file that does not load is not written";
}

// An empty folder joined to the file name by a backslash gives \UserSettingsLog.txt, a path at the
// root and not one in the host's folder.
TEST_F(SettingsLocationTest, AnEmptyElementLeavesTheFileNameAtTheRootOfTheDrive) {
  PointRegistryAt("settings.xml");
  WriteSettings("<LogLocation></LogLocation>");
  // A time of its own, so that no other test names this file.
  ProcessResult run = Run({"state"}, "", "2001-02-03T04:05:06");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string name = "/UserSettingsLog.txt.20010203040506_1.log";
  // Only a privileged host can create it; either way it is where it goes.
  const bool opened = run.out.rfind("open=1 ", 0) == 0;
  // Removed before the check, so that nothing stays at the root of the file system even if the
  // check fails.
  if (opened) unlink(name.c_str());
  EXPECT_EQ(run.out, State(opened ? 1 : 0, L"\\UserSettingsLog.txt",
                           L"\\UserSettingsLog.txt.20010203040506_1.log"));
}

// The settings are valid and their folder exists, so the empty folder at the end shows that the
// INI path displaced them, at the first opening and again at the reopening.
TEST_F(SettingsLocationTest, APathInQvLogIniWinsAtEveryOpening) {
  MakeDirs(dir_.File("ProgramData/Logs"));
  MakeDirs(dir_.File("inilogs"));
  PointRegistryAt("settings.xml");
  WriteSettings("<LogLocation>%ProgramData%\\Logs</LogLocation>");
  WriteFileBytes(dir_.File("app/QV_LOG.INI"),
                 "[log]\r\npath=" + Utf8(dir_.WinPath("inilogs\\app")) + "\r\n");
  ProcessResult run = Run({"state", "reopen", "state"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // An INI path is itself the base: the stamp follows it directly, without UserSettingsLog.txt in
  // between.
  const std::wstring base = dir_.WinPath("inilogs\\app");
  // The virtual clock gives both openings the same stamp, so the second log is told apart by _2.
  EXPECT_EQ(run.out, State(1, base, base + L".20240105093012_1.log") + "reopen=11\n" +
                         State(1, base, base + L".20240105093012_2.log"));
  EXPECT_EQ(ListDir(dir_.File("inilogs")),
            (std::vector<std::string>{"app.20240105093012_1.log", "app.20240105093012_2.log"}));
  EXPECT_TRUE(ListDir(dir_.File("ProgramData/Logs")).empty());
}

TEST_F(SettingsLocationTest, ASettingsFileThatCannotBeRewrittenStaysWhole) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  MakeDirs(dir_.File("ProgramData/Logs"));
  MakeDirs(dir_.File("locked"));
  // Single quotes, no declaration and no line breaks: a successful rewrite would come out in the
  // form WriteSettings uses, so unchanged bytes mean that nothing was written.
  const std::string bytes =
      "<TessarineSettings a='1'><LogLocation>%ProgramData%\\Logs</LogLocation></TessarineSettings>";
  WriteFileBytes(dir_.File("locked/settings.xml"), bytes);
  // Mode 0555 on the folder forbids creating, renaming or removing entries in it, while the
  // settings file itself can still be read.
  chmod(dir_.File("locked").c_str(), 0555);
  PointRegistryAt("locked/settings.xml");
  ProcessResult run = Run({"state"});
  // Write permission comes back before the first ASSERT, which would leave the test at once;
  // without it the folder's contents could not be deleted.
  chmod(dir_.File("locked").c_str(), 0755);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("base=" + Utf8(dir_.WinPath("ProgramData\\Logs\\UserSettingsLog.txt"))),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFileBytes(dir_.File("locked/settings.xml")), bytes);
  // The settings file must be alone in the folder, with no half-made replacement beside it.
  EXPECT_EQ(ListDir(dir_.File("locked")), std::vector<std::string>{"settings.xml"});
}

}  // namespace
}  // namespace zztest
