// Kernel objects that WaitForSingleObject can wait on.
#ifndef ZARAZOD_PORT_WINAPI_WAITABLE_H_
#define ZARAZOD_PORT_WINAPI_WAITABLE_H_

#include <winapi/handle_table.h>

namespace winapi {

// A waitable object keeps its signalled state in memory that TryAcquire
// reads; whoever signals it calls winapi::clock::NotifyWaiters() afterwards
// (see winapi/clock.h), so that waiting threads look again.
class Waitable : public KernelObject {
 public:
  // Called under the port's wait lock: true when the object is signalled,
  // taking the signal when the object is of the kind that resets itself on
  // a successful wait.
  virtual bool TryAcquire() = 0;
};

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_WAITABLE_H_
