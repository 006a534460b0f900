// The module entry: what happens when the module is attached to a process.
#include "module/module_entry.h"

#include "xml/qvxml_library.h"

namespace {

BOOL AttachProcess(HINSTANCE instance) {
  (void)instance;
  // First the COM server's proxy/stub notes the module handle (`instance`).
  // Then the log location from the product's settings goes to
  // CQVLog::SetPath, before the log's level is set.
  qvlib::StartProcessLog();
  // Last the COM server module keeps the handle, and the load is refused
  // when its own initialisation failed.
  return TRUE;
}

}  // namespace

// The log lives until the process ends and writes no footer. The XML
// library's global state is torn down only here, when no document of this
// module can be in use any more.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) return AttachProcess(instance);
  if (reason == DLL_PROCESS_DETACH) qvlib::XmlLibraryShutdown();
  return TRUE;
}
