// Task memory is the C heap: what one side allocates the other frees, and
// both live in one process.
#include <stdlib.h>

#include <objbase.h>

extern "C" {

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  // A zero-byte request still gives a block, as on Windows.
  return malloc(cb ? cb : 1);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  return realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) { free(pv); }

}  // extern "C"
