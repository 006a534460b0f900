// The buffer and string probes of the Win32 habit of checking a caller's text before
// using it, over the port's fault-free memory probes.
#include <windows.h>
#include <winapi/memory.h>

#include <unistd.h>

#include <cstdint>

BOOL IsBadStringPtrW(LPCWSTR lpsz, UINT_PTR ucchMax) {
  if (lpsz == nullptr) return TRUE;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const wchar_t* at = lpsz;
  UINT_PTR left = ucchMax;
  // A page at a time: each page is probed once, then read directly up to
  // its end, the terminator or the limit.
  while (left != 0) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(at);
    const uintptr_t page_end = (address & ~(page - 1)) + page;
    if (page_end == 0) return TRUE;  // the top of the address space
    UINT_PTR in_page = (page_end - address) / sizeof(wchar_t);
    if (in_page == 0) in_page = 1;  // a character across the page edge
    const UINT_PTR count = in_page < left ? in_page : left;
    if (!winapi::IsReadableMemory(at, count * sizeof(wchar_t))) return TRUE;
    for (UINT_PTR i = 0; i < count; ++i) {
      if (at[i] == L'\0') return FALSE;
    }
    at += count;
    left -= count;
  }
  return FALSE;
}

BOOL IsBadWritePtr(LPVOID lp, UINT_PTR ucb) {
  if (ucb == 0) return FALSE;
  if (lp == nullptr) return TRUE;
  return winapi::IsWritableMemory(lp, ucb) ? FALSE : TRUE;
}
