// LocalAlloc and the process heap over malloc.
#include <stdlib.h>
#include <string.h>

#include <winapi/errors.h>

namespace {

// Heap blocks carry their size in front, so that HeapSize can answer and
// HeapReAlloc can zero exactly the part that grew. The header keeps the
// block at malloc's alignment.
struct alignas(16) HeapHeader {
  SIZE_T size;
};

HeapHeader* HeaderOf(LPVOID block) {
  return reinterpret_cast<HeapHeader*>(static_cast<char*>(block) - sizeof(HeapHeader));
}

// The one heap this port has; its handle is never 0.
int g_process_heap;

bool IsProcessHeap(HANDLE heap) { return heap == &g_process_heap; }

}  // namespace

extern "C" {

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  // Blocks are always fixed: a "moveable" block's handle is its address.
  size_t size = uBytes ? uBytes : 1;
  void* block = (uFlags & LMEM_ZEROINIT) ? calloc(1, size) : malloc(size);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HLOCAL LocalFree(HLOCAL hMem) {
  free(hMem);
  return nullptr;
}

HANDLE GetProcessHeap(void) { return &g_process_heap; }

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (!IsProcessHeap(hHeap) || dwBytes > SIZE_MAX - sizeof(HeapHeader)) return nullptr;
  size_t total = sizeof(HeapHeader) + dwBytes;
  void* raw = (dwFlags & HEAP_ZERO_MEMORY) ? calloc(1, total) : malloc(total);
  if (!raw) return nullptr;
  HeapHeader* header = static_cast<HeapHeader*>(raw);
  header->size = dwBytes;
  return header + 1;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  if (!IsProcessHeap(hHeap) || !lpMem) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwBytes > SIZE_MAX - sizeof(HeapHeader)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HeapHeader* old_header = HeaderOf(lpMem);
  SIZE_T old_size = old_header->size;
  if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
    // realloc may move even a shrinking block, so in place means keeping
    // the block and only its recorded size.
    if (dwBytes > old_size) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    old_header->size = dwBytes;
    return lpMem;
  }
  void* raw = realloc(old_header, sizeof(HeapHeader) + dwBytes);
  if (!raw) {
    // The old block stays valid, as Win32 promises.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HeapHeader* header = static_cast<HeapHeader*>(raw);
  header->size = dwBytes;
  if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old_size)
    memset(reinterpret_cast<char*>(header + 1) + old_size, 0, dwBytes - old_size);
  return header + 1;
}

BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
  (void)dwFlags;
  if (!IsProcessHeap(hHeap)) return winapi::FailWith(ERROR_INVALID_HANDLE);
  if (lpMem) free(HeaderOf(lpMem));
  return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
  (void)dwFlags;
  if (!IsProcessHeap(hHeap) || !lpMem) return static_cast<SIZE_T>(-1);
  return HeaderOf(const_cast<LPVOID>(lpMem))->size;
}

}  // extern "C"
