// GetSettingsLogLocation over a registry file and a settings file made by
// the test, and the common application data folder it expands.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <shlobj.h>

#include <string>

#include <zarazod/qvstring.h>

#include "diag/qvlog_location.h"
#include "finder_fixture.h"

namespace zztest {
namespace {

using qvlib::CQVString;
using qvlib::GetSettingsLogLocation;

// A registry export's quoted text: backslashes and quotes escaped.
std::string RegText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash goes in ahead of the character it protects, so C:\a comes out as "C:\\a",
    // quotes included. Without the escape, the separators of a path would be read as the start of
    // escapes in the registry text.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Both inputs of the lookup, the registry and the common folder, are steered through environment
// variables, so each test decides what exists. Nothing is written in SetUp: a test has to call
// PointRegistryAt or WriteRegistry itself before a lookup can succeed.
class LocationTest : public FinderTest {
 protected:
  void SetUp() override {
    // Only the name is set here. Until a test writes registry.reg, the lookup sees a registry file
    // that does not exist, which one test relies on.
    setenv("ZARAZOD_REGISTRY", dir_.File("registry.reg").c_str(), 1);
    setenv("ZARAZOD_COMMON_APPDATA", "C:\\ProgramData", 1);
  }
  // The environment belongs to the whole process, so values left set would reach whichever test
  // runs next in it.
  void TearDown() override {
    unsetenv("ZARAZOD_REGISTRY");
    unsetenv("ZARAZOD_COMMON_APPDATA");
  }

  // The product's key; `value` is the line under it, if any.
  void WriteRegistry(const std::string& value) const {
    Write("registry.reg",
          "Windows Registry Editor Version 5.00\n\n"
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\Tessarine]\n" +
              value + "\n");
  }
  void PointRegistryAt(const std::string& name) const {
    // The path is turned into UTF-8 first and escaped second, as RegText works on bytes.
    WriteRegistry("\"Settings\"=" + RegText(Utf8(Path(name))));
  }
  void WriteLocation(const std::string& element) const {
    // The element goes in as raw markup, so a test can pass an empty string, a nested element or
    // an unrelated one.
    Write("settings.xml", "<TessarineSettings>" + element + "</TessarineSettings>");
  }

  // The lookup's answer: the location, or "E_FAIL" with the location left
  // as it was.
  std::wstring LookUp() const {
    // The starting text is a marker: it shows that a failing lookup neither clears nor half fills
    // its output.
    CQVString location(L"untouched");
    const HRESULT hr = GetSettingsLogLocation(location);
    if (hr == S_OK) return location.str();
    // A result other than S_OK has to be exactly E_FAIL. The expectations do not stop the
    // function, so the caller still gets a string to compare.
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(location.str(), L"untouched");
    return L"E_FAIL";
  }
};

TEST_F(LocationTest, TheElementsTextExpandedThenTheFileName) {
  PointRegistryAt("settings.xml");
  struct Case {
    const char* element;
    const wchar_t* location;
  };
  // Every occurrence of the placeholder is replaced, not only the first, even where the result is
  // no sensible path. An element that is present but empty succeeds with just the separator and
  // the file name, while an absent or deeper one fails.
  const Case cases[] = {
      {"<LogLocation>%ProgramData%\\Logs</LogLocation>",
       L"C:\\ProgramData\\Logs\\UserSettingsLog.txt"},
      {"<LogLocation>D:\\Logs</LogLocation>", L"D:\\Logs\\UserSettingsLog.txt"},
      {"<LogLocation>%ProgramData%\\a\\%ProgramData%</LogLocation>",
       L"C:\\ProgramData\\a\\C:\\ProgramData\\UserSettingsLog.txt"},
      // The placeholder is matched as written.
      {"<LogLocation>%programdata%\\x</LogLocation>", L"%programdata%\\x\\UserSettingsLog.txt"},
      {"<LogLocation></LogLocation>", L"\\UserSettingsLog.txt"},
      {"<LogLocation/>", L"\\UserSettingsLog.txt"},
      {"<Other>x</Other>", L"E_FAIL"},
      {"", L"E_FAIL"},
      {"<Nested><LogLocation>x</LogLocation></Nested>", L"E_FAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    WriteLocation(c.element);
    EXPECT_EQ(LookUp(), c.location);
  }
  // Written directly, because WriteLocation supplies the expected root element each time.
  Write("settings.xml", "<Other><LogLocation>x</LogLocation></Other>");
  EXPECT_EQ(LookUp(), L"E_FAIL") << "the root element is part of the path";
}

TEST_F(LocationTest, WithoutARegistryValueOrSettingsFileTheLookupFails) {
  // The settings file is good throughout, so each failure below comes from the registry side or
  // from the file the registry names.
  WriteLocation("<LogLocation>C:\\Logs</LogLocation>");
  EXPECT_EQ(LookUp(), L"E_FAIL") << "no registry file";
  // The second row gives the right path under the wrong value name, which shows that the name is
  // matched and not just the first value taken.
  const std::string values[] = {
      "",                                   // the key alone
      "\"Other\"=" + RegText(Utf8(Path("settings.xml"))),
      "\"Settings\"=\"\"",
      "\"Settings\"=" + RegText(Utf8(Path("missing.xml"))),
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    WriteRegistry(value);
    EXPECT_EQ(LookUp(), L"E_FAIL");
  }
  // Looking up a settings file that is not there must not create it.
  EXPECT_FALSE(Exists("missing.xml"));
}

TEST_F(LocationTest, TheSettingsFileKeepsItsContent) {
  PointRegistryAt("settings.xml");
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<TessarineSettings version='2'>\n"
      "  <!-- written by the product -->\n"
      "  <LogLocation>%ProgramData%\\Logs</LogLocation>\n"
      "  <User name=\"Zo\xC3\xAB\">\xE2\x82\xAC 5</User>\n"
      "</TessarineSettings>";
  Write("settings.xml", body);
  EXPECT_EQ(LookUp(), L"C:\\ProgramData\\Logs\\UserSettingsLog.txt");
  std::string rewritten = body;
  // The lookup leaves the file in the serialiser's own form: '2' becomes "2" and a line feed
  // follows the root element. The comment, the indentation and the UTF-8 bytes stay the same.
  rewritten.replace(rewritten.find("'2'"), 3, "\"2\"");
  EXPECT_EQ(Bytes("settings.xml"), rewritten + "\n");

  // A document it cannot read is left exactly as it is.
  Write("settings.xml", "<TessarineSettings><LogLocation>x</TessarineSettings>");
  EXPECT_EQ(LookUp(), L"E_FAIL");
  EXPECT_EQ(Bytes("settings.xml"), "<TessarineSettings><LogLocation>x</TessarineSettings>");
}

TEST_F(LocationTest, TheCommonApplicationDataFolder) {
  PointRegistryAt("settings.xml");
  WriteLocation("<LogLocation>%ProgramData%</LogLocation>");
  struct Case {
    const char* variable;  // null: unset
    const wchar_t* location;
  };
  const Case cases[] = {
      {nullptr, L"C:\\var\\lib\\UserSettingsLog.txt"},
      {"", L"C:\\var\\lib\\UserSettingsLog.txt"},
      {"/srv/app data/", L"C:\\srv\\app data\\UserSettingsLog.txt"},
      {"c:/Data/./x/..\\", L"C:\\Data\\UserSettingsLog.txt"},
      // A folder that cannot be named leaves the log where it was.
      {"C:\\a|b", L"E_FAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable != nullptr ? c.variable : "unset");
    if (c.variable != nullptr) {
      setenv("ZARAZOD_COMMON_APPDATA", c.variable, 1);
    } else {
      unsetenv("ZARAZOD_COMMON_APPDATA");
    }
    EXPECT_EQ(LookUp(), c.location);
  }
  // Text without the placeholder does not need the folder.
  WriteLocation("<LogLocation>C:\\Logs</LogLocation>");
  // The variable still holds the unusable C:\a|b of the last row, so success here proves that the
  // folder was never needed.
  EXPECT_EQ(LookUp(), L"C:\\Logs\\UserSettingsLog.txt");
}

TEST_F(LocationTest, SpecialFolderPathContract) {
  wchar_t buffer[MAX_PATH] = L"untouched";
  // Cleared first, so that the error code read below must come from the call under test.
  SetLastError(0);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buffer, 0x001A, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_COMMON_APPDATA, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A slash and MAX_PATH further characters cannot fit a buffer of MAX_PATH with its terminator.
  // The call has to fail without writing a shortened path.
  setenv("ZARAZOD_COMMON_APPDATA", ("/" + std::string(MAX_PATH, 'x')).c_str(), 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(buffer), L"untouched");

  // Without fCreate nothing is made; with it every missing folder is.
  setenv("ZARAZOD_COMMON_APPDATA", dir_.File("common/app data").c_str(), 1);
  // The path is reported although the folder does not exist yet.
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, FALSE));
  EXPECT_EQ(std::wstring(buffer), Path("common\\app data"));
  EXPECT_FALSE(Exists("common"));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, TRUE));
  EXPECT_TRUE(Exists("common/app data"));
  // With the folder already there, asking for its creation again is still a success.
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, TRUE));

  // A plain file blocks the creation in two ways: first it stands where the folder itself should
  // be, then where a parent of the folder should be.
  Write("plain", "x");
  setenv("ZARAZOD_COMMON_APPDATA", dir_.File("plain").c_str(), 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, TRUE));
  setenv("ZARAZOD_COMMON_APPDATA", dir_.File("plain/below").c_str(), 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, TRUE));
}

}  // namespace
}  // namespace zztest
