// Events and WaitForSingleObject over the port clock's waits.
#include <atomic>
#include <memory>
#include <new>

#include <winapi/clock.h>
#include <winapi/errors.h>
#include <winapi/waitable.h>

namespace {

class Event final : public winapi::Waitable {
 public:
  Event(bool manual_reset, bool initially_set)
      : manual_reset_(manual_reset), signalled_(initially_set) {}

  bool TryAcquire() override {
    if (manual_reset_) return signalled_.load();
    // An auto-reset event releases exactly one waiter per signal.
    bool expected = true;
    return signalled_.compare_exchange_strong(expected, false);
  }

  void Set() {
    signalled_.store(true);
    winapi::clock::NotifyWaiters();
  }

  void Reset() { signalled_.store(false); }

 private:
  const bool manual_reset_;
  std::atomic<bool> signalled_;
};

}  // namespace

extern "C" {

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                    BOOL bInitialState, LPCWSTR lpName) {
  (void)lpEventAttributes;
  (void)lpName;
  HANDLE handle;
  try {
    handle = winapi::InsertHandle(
        std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Win32 clears the last error when no event of that name existed.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL SetEvent(HANDLE hEvent) {
  std::shared_ptr<Event> event = winapi::LookupHandle<Event>(hEvent);
  if (!event) return winapi::FailWith(ERROR_INVALID_HANDLE);
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  std::shared_ptr<Event> event = winapi::LookupHandle<Event>(hEvent);
  if (!event) return winapi::FailWith(ERROR_INVALID_HANDLE);
  event->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<winapi::Waitable> object =
      winapi::LookupHandle<winapi::Waitable>(hHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  uint64_t limit = dwMilliseconds == INFINITE ? UINT64_MAX : dwMilliseconds;
  // The lookup's reference keeps the object alive even if another thread
  // closes the handle while this one waits.
  bool acquired = winapi::clock::WaitFor([&object] { return object->TryAcquire(); },
                                         limit);
  return acquired ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT);
}

void Sleep(DWORD dwMilliseconds) {
  winapi::clock::SleepMilliseconds(dwMilliseconds == INFINITE ? UINT64_MAX
                                                              : dwMilliseconds);
}

}  // extern "C"
