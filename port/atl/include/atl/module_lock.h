// The module's lock count: how many objects of this module are alive (and
// how many locks clients hold on its class factories). A module may be
// unloaded only while the count is 0; the COM server's DllCanUnloadNow
// answers from it.
#ifndef ZARAZOD_PORT_ATL_MODULE_LOCK_H_
#define ZARAZOD_PORT_ATL_MODULE_LOCK_H_

#include <windows.h>

namespace atl {

// Process-wide; every member is safe from any thread.
class ModuleLock final {
 public:
  ModuleLock() = delete;

  // Raise or lower the count; each returns the count after the change.
  // Every object of the module raises it once when it is made and lowers it
  // once when it is destroyed.
  static LONG Lock();
  static LONG Unlock();
  static LONG GetLockCount();
};

}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_MODULE_LOCK_H_
