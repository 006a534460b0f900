#include "kit/kit_events.h"

namespace {

// Each thread's own: a build runs in the thread that asked for it, so two
// builds in two threads never see each other's receiver or abort event.
struct Registration {
  KIT_EVENT_RECEIVER receiver = nullptr;
  void* context = nullptr;
  HANDLE abort_event = nullptr;
};

Registration& Registered() {
  thread_local Registration registration;
  return registration;
}

}  // namespace

void KitSetEventReceiver(KIT_EVENT_RECEIVER receiver, void* context) {
  Registration& r = Registered();
  r.receiver = receiver;
  r.context = context;
}

void KitSetAbortEvent(HANDLE abortEvent) { Registered().abort_event = abortEvent; }

namespace kit {

LONG RaiseEvent(LONG code, int argCount, const DWORD* args) {
  const Registration& r = Registered();
  if (r.receiver == nullptr) return 1;
  KIT_EVENT event = {};
  event.code = code;
  if (argCount < 0) argCount = 0;
  if (argCount > kKitEventArgs) argCount = kKitEventArgs;
  event.argCount = argCount;
  for (int i = 0; i < argCount; ++i) event.args[i] = args[i];
  // Copied first: the receiver may register another or none.
  const KIT_EVENT_RECEIVER receiver = r.receiver;
  return receiver(r.context, &event);
}

bool AbortRequested() {
  const HANDLE event = Registered().abort_event;
  return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace kit
