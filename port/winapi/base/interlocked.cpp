// Interlocked operations: sequentially consistent, as the Win32 ones are
// full barriers.
#include <windows.h>

extern "C" {

LONG InterlockedIncrement(LONG volatile* Addend) {
  return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* Addend) {
  return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange,
                                LONG Comperand) {
  __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false,
                              __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  // On failure the builtin stored the value it found in Comperand; on
  // success Comperand already equals it.
  return Comperand;
}

}  // extern "C"
