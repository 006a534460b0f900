#include "kit/kit_events.h"

#include <mutex>

namespace {

struct Registration {
  std::mutex lock;
  KIT_EVENT_RECEIVER receiver = nullptr;
  void* context = nullptr;
  HANDLE abort_event = nullptr;
};

Registration& Registered() {
  static Registration registration;
  return registration;
}

}  // namespace

void KitSetEventReceiver(KIT_EVENT_RECEIVER receiver, void* context) {
  Registration& r = Registered();
  std::lock_guard<std::mutex> hold(r.lock);
  r.receiver = receiver;
  r.context = context;
}

void KitSetAbortEvent(HANDLE abortEvent) {
  Registration& r = Registered();
  std::lock_guard<std::mutex> hold(r.lock);
  r.abort_event = abortEvent;
}

namespace kit {

LONG RaiseEvent(LONG code, int argCount, const DWORD* args) {
  KIT_EVENT_RECEIVER receiver;
  void* context;
  {
    Registration& r = Registered();
    std::lock_guard<std::mutex> hold(r.lock);
    receiver = r.receiver;
    context = r.context;
  }
  if (receiver == nullptr) return 1;
  KIT_EVENT event = {};
  event.code = code;
  if (argCount < 0) argCount = 0;
  if (argCount > kKitEventArgs) argCount = kKitEventArgs;
  event.argCount = argCount;
  for (int i = 0; i < argCount; ++i) event.args[i] = args[i];
  // Called without the lock: the receiver may register or abort itself.
  return receiver(context, &event);
}

bool AbortRequested() {
  HANDLE event;
  {
    Registration& r = Registered();
    std::lock_guard<std::mutex> hold(r.lock);
    event = r.abort_event;
  }
  return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace kit
