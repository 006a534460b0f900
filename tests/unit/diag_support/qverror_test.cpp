#include <zarazod/qverror.h>

#include <windows.h>
#include <winapi/resources.h>

#include <gtest/gtest.h>

#include <string>

namespace qvlib {
namespace {

std::wstring SystemText(DWORD code) {
  wchar_t buffer[260] = {};
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 260, nullptr);
  return std::wstring(buffer, length);
}

TEST(CQVError, StartsAtZero) {
  CQVError error;
  EXPECT_EQ(0u, error.m_code);
}

TEST(CQVError, SetErrorStoresAndSetsTheLastError) {
  CQVError error;
  SetLastError(0);
  EXPECT_EQ(1, error.SetError(ERROR_ACCESS_DENIED));
  EXPECT_EQ(5u, error.m_code);
  const std::wstring text = error.GetErrorText().GetString();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED), text);
  // The system's text is kept with its closing line break.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(L"\r\n", text.substr(text.size() - 2));
  // Looking the text up leaves the thread's last error alone.
  EXPECT_EQ(5u, GetLastError());
}

TEST(CQVError, SuccessHasItsSystemText) {
  CQVError error;
  error.SetError(ERROR_SUCCESS);
  const std::wstring text = error.GetErrorText().GetString();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(SystemText(ERROR_SUCCESS), text);
}

TEST(CQVError, CodesWithoutTextGiveEmptyText) {
  // An unknown Win32 code, and a private code whose resource module is not
  // loaded: the lookup goes to the executable, which holds no strings.
  for (DWORD code : {0x0000FFFEu, 0x10000001u, 0x10000000u}) {
    CQVError error;
    error.SetError(code);
    EXPECT_EQ(1, error.GetErrorText().IsEmpty()) << std::hex << code;
    EXPECT_EQ(code, GetLastError());
  }
}

TEST(CQVError, PrivateCodesReadTheExecutablesStringsWhenNoModuleIsLoaded) {
  // No "CQVError.dll" is loaded, so the null handle names the executable:
  // strings it holds answer for the private codes.
  winapi::RegisterStringResource(nullptr, 7, L"private seven");
  CQVError error;
  error.SetError(0x10000007);
  EXPECT_EQ(L"private seven", std::wstring(error.GetErrorText().GetString()));
  error.SetError(0x10000008);
  EXPECT_EQ(1, error.GetErrorText().IsEmpty());
  winapi::ClearStringResources(nullptr);
}

}  // namespace
}  // namespace qvlib
