// Kernel objects and the process's handle table.
//
// Every HANDLE this port hands out (files, directories, find searches,
// events, devices) names a KernelObject in one process-wide table. Handle
// values are small multiples of 4, never 0 nor INVALID_HANDLE_VALUE, and are
// not reused while the process runs, so a stale handle fails cleanly with
// ERROR_INVALID_HANDLE instead of reaching another object.
#ifndef ZARAZOD_PORT_WINAPI_HANDLE_TABLE_H_
#define ZARAZOD_PORT_WINAPI_HANDLE_TABLE_H_

#include <windows.h>

#include <memory>

namespace winapi {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  // Runs when the last reference goes: after CloseHandle and once no call
  // that looked the handle up still uses the object.
  virtual ~KernelObject() = default;
};

// Adds the object and returns its new handle.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object behind `handle` when it is of type T; null otherwise (unknown
// handle, or an object of another type). Does not set the last error.
std::shared_ptr<KernelObject> LookupHandleObject(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupHandle(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandleObject(handle));
}

// Takes the handle out of the table. Returns false when it was not there.
bool RemoveHandle(HANDLE handle);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_HANDLE_TABLE_H_
