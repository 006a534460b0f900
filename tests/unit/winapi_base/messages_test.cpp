// FormatMessageW, LoadStringW and errno translation.
#include <errno.h>

#include <string>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/errors.h>
#include <winapi/resources.h>

namespace {

// Inserts are ignored because these calls pass no arguments; a %1 in a text could not be filled
// and the call would fail.
constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::wstring SystemText(DWORD code) {
  wchar_t buffer[260];
  DWORD n = FormatMessageW(kFromSystem, nullptr, code, LOCALE_USER_DEFAULT, buffer, 260,
                           nullptr);
  return n == 0 ? L"<none>" : std::wstring(buffer, n);
}

TEST(FormatMessage, EveryDeclaredCodeHasAShortTextEndingInALineBreak) {
  const DWORD codes[] = {
      ERROR_SUCCESS, ERROR_INVALID_FUNCTION, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
      ERROR_TOO_MANY_OPEN_FILES, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
      ERROR_NOT_ENOUGH_MEMORY, ERROR_BAD_ENVIRONMENT, ERROR_BAD_FORMAT,
      ERROR_INVALID_ACCESS, ERROR_INVALID_DATA, ERROR_OUTOFMEMORY, ERROR_INVALID_DRIVE,
      ERROR_NO_MORE_FILES, ERROR_WRITE_PROTECT, ERROR_NOT_READY, ERROR_CRC, ERROR_SEEK,
      ERROR_WRITE_FAULT, ERROR_READ_FAULT, ERROR_GEN_FAILURE, ERROR_SHARING_VIOLATION,
      ERROR_LOCK_VIOLATION, ERROR_HANDLE_EOF, ERROR_HANDLE_DISK_FULL, ERROR_NOT_SUPPORTED,
      ERROR_FILE_EXISTS, ERROR_INVALID_PARAMETER, ERROR_BROKEN_PIPE, ERROR_OPEN_FAILED,
      ERROR_BUFFER_OVERFLOW, ERROR_DISK_FULL, ERROR_INVALID_TARGET_HANDLE,
      ERROR_CALL_NOT_IMPLEMENTED, ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_NAME,
      ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND, ERROR_NEGATIVE_SEEK, ERROR_DIR_NOT_EMPTY,
      ERROR_BAD_ARGUMENTS, ERROR_BAD_PATHNAME, ERROR_BUSY, ERROR_ALREADY_EXISTS,
      ERROR_FILENAME_EXCED_RANGE, ERROR_MORE_DATA, WAIT_TIMEOUT, ERROR_NO_MORE_ITEMS,
      ERROR_DIRECTORY, ERROR_NOT_OWNER, ERROR_NO_UNICODE_TRANSLATION, ERROR_INVALID_FLAGS,
      ERROR_NOT_FOUND, ERROR_RESOURCE_DATA_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND,
      ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_FUNCTION_FAILED, ERROR_MR_MID_NOT_FOUND,
      ERROR_TIMEOUT, 53};
  for (DWORD code : codes) {
    std::wstring text = SystemText(code);
    ASSERT_GT(text.size(), 3u) << code;
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << code;
    EXPECT_LT(text.size(), 100u) << code;
  }
  EXPECT_NE(SystemText(ERROR_SUCCESS), SystemText(ERROR_ACCESS_DENIED));
  // A Win32 code inside an HRESULT has the same text; COM results have
  // their own.
  EXPECT_EQ(SystemText(static_cast<DWORD>(E_ACCESSDENIED)), SystemText(ERROR_ACCESS_DENIED));
  // E_FAIL does not wrap a Win32 code, so it needs an entry of its own to get a text.
  EXPECT_NE(SystemText(static_cast<DWORD>(E_FAIL)), L"<none>");
}

TEST(FormatMessage, UnknownCodesAndSmallBuffersFail) {
  wchar_t buffer[260];
  // Clearing the last error first makes sure the code read below was set by this call and is not a
  // leftover.
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 12345, 0, buffer, 260, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));

  const std::wstring text = SystemText(ERROR_FILE_NOT_FOUND);
  // The buffer size counts the terminator and the return value does not. A text of n characters
  // therefore needs a size of n + 1, fails with n, and returns n, which is exact - 1.
  const DWORD exact = static_cast<DWORD>(text.size()) + 1;
  SetLastError(0);
  // The literal 2 is ERROR_FILE_NOT_FOUND, the code whose text was measured above.
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 2, 0, buffer, exact - 1, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 2, 0, buffer, exact, nullptr), exact - 1);
  EXPECT_EQ(std::wstring(buffer), text);

  SetLastError(0);
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 2, 0, nullptr, 260, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Neither the system nor a string is named as the source of the text, so there is nothing to
  // format.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2, 0, buffer, 260, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, AllocatedBufferAndWidthMask) {
  LPWSTR allocated = nullptr;
  // With ALLOCATE_BUFFER the buffer argument is really the address of a pointer, hence the cast,
  // and the size of 0 is a minimum rather than a limit. The caller owns the block and returns it
  // with LocalFree.
  DWORD n = FormatMessageW(kFromSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                           ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPWSTR>(&allocated), 0,
                           nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::wstring(allocated, n), SystemText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(allocated[n], L'\0');
  LocalFree(allocated);

  wchar_t buffer[260];
  n = FormatMessageW(kFromSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_ACCESS_DENIED,
                     0, buffer, 260, nullptr);
  std::wstring with_break = SystemText(ERROR_ACCESS_DENIED);
  // The width mask drops the closing line break, so the result is exactly two characters shorter
  // than the plain text.
  EXPECT_EQ(std::wstring(buffer, n), with_break.substr(0, with_break.size() - 2));
}

TEST(FormatMessage, FromStringExpandsEscapes) {
  struct Case {
    const wchar_t* source;
    DWORD flags;
    const wchar_t* expected;  // null: the call fails
  };
  // In the first case %% gives a percent sign, %n a line break, and %. and %! the bare character.
  // %0 ends the text at once, so "here" is lost. With inserts ignored, %1 and %2!d! pass through
  // untouched. The width mask turns the inner line break into a space and removes the one at the
  // end.
  const Case cases[] = {
      {L"a%%b%nc%.%!", 0, L"a%b\r\nc.!"},
      {L"stop%0here", 0, L"stop"},
      {L"file %1 at %2!d!", FORMAT_MESSAGE_IGNORE_INSERTS, L"file %1 at %2!d!"},
      {L"file %1", 0, nullptr},  // inserts cannot be filled
      {L"one\r\ntwo\r\n", FORMAT_MESSAGE_MAX_WIDTH_MASK, L"one two"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[64];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | c.flags, c.source, 0, 0, buffer, 64,
                             nullptr);
    if (c.expected) {
      EXPECT_EQ(std::wstring(buffer, n), c.expected) << testing::PrintToString(c.source);
    } else {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
}

TEST(LoadString, RegisteredStringsOfAModule) {
  // The number only serves as a key for the string table; the test loads no module there.
  HMODULE module = reinterpret_cast<HMODULE>(0x7000);
  winapi::RegisterStringResource(module, 1, L"first string");
  wchar_t buffer[8];
  // A size of 8 leaves room for 7 characters and the terminator. The result is the count copied,
  // not the full length of 12.
  EXPECT_EQ(LoadStringW(module, 1, buffer, 8), 7);  // truncated, terminated
  EXPECT_STREQ(buffer, L"first s");
  wchar_t big[64];
  EXPECT_EQ(LoadStringW(module, 1, big, 64), 12);
  EXPECT_STREQ(big, L"first string");

  // The read-only form hands out the string itself, which stays valid
  // after a replacement.
  LPCWSTR pointer = nullptr;
  // A size of 0 changes the meaning of the buffer argument: it is the address of a pointer that
  // receives the stored string, and the result is the full length.
  EXPECT_EQ(LoadStringW(module, 1, reinterpret_cast<LPWSTR>(&pointer), 0), 12);
  winapi::RegisterStringResource(module, 1, L"replaced");
  EXPECT_STREQ(pointer, L"first string");
  EXPECT_EQ(LoadStringW(module, 1, big, 64), 8);

  SetLastError(0);
  // The buffer still holds "replaced" from the call before, so the empty string checked below
  // shows that a failed lookup clears it.
  EXPECT_EQ(LoadStringW(module, 2, big, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_STREQ(big, L"");
  // Id 1 exists, but under another module: ids are looked up per module.
  EXPECT_EQ(LoadStringW(reinterpret_cast<HMODULE>(0x8000), 1, big, 64), 0);
  // A null buffer with a size other than 0 is an error, unlike the read-only form, which needs an
  // address to write the pointer to.
  EXPECT_EQ(LoadStringW(module, 1, nullptr, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The table outlives the test, so its entries are removed to keep them from later tests.
  winapi::ClearStringResources(module);
  EXPECT_EQ(LoadStringW(module, 1, big, 64), 0);
}

TEST(LoadString, NullMeansTheHostExecutable) {
  winapi::RegisterStringResource(nullptr, 42, L"host text");
  wchar_t buffer[32];
  // The handle of the host and a null module lead to the same table, so a string registered under
  // null is found both ways.
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 42, buffer, 32), 9);
  EXPECT_EQ(LoadStringW(nullptr, 42, buffer, 32), 9);
  EXPECT_STREQ(buffer, L"host text");
  // As on Windows, the host's table has no strings it did not register.
  EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 32), 0);
  winapi::ClearStringResources(nullptr);
}

TEST(Errno, TranslatesToWin32Codes) {
  struct Case {
    int error_number;
    DWORD code;
  };
  // Several errno values may share one code: EACCES and EPERM both mean access denied, and EXDEV
  // falls to the same general failure as EIO. Zero maps to success.
  const Case cases[] = {
      {0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED}, {EEXIST, ERROR_FILE_EXISTS},
      {ENOSPC, ERROR_DISK_FULL},    {EROFS, ERROR_WRITE_PROTECT},
      {EBADF, ERROR_INVALID_HANDLE}, {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EINVAL, ERROR_INVALID_PARAMETER}, {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {EIO, ERROR_GEN_FAILURE},     {EBUSY, ERROR_BUSY},
      {EXDEV, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) EXPECT_EQ(winapi::Win32FromErrno(c.error_number), c.code) << c.error_number;
  // Set directly before the call, since a library call in between could change errno.
  errno = ENOENT;
  EXPECT_EQ(winapi::SetLastErrorFromErrno(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // FailWith stores the code and returns false, so a function can set its error and fail in one
  // statement.
  EXPECT_FALSE(winapi::FailWith(ERROR_BUSY));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
}

}  // namespace
