// The module entry: what happens when the module is attached to a process.
#include "module/module_entry.h"

#include <zarazod/qvlog.h>
#include <zarazod/qvstring.h>

#include "com/czarazodmodule.h"
#include "com/zarazod_p.h"
#include "diag/qvlog_location.h"
#include "xml/qvxml_library.h"

namespace {

BOOL AttachProcess(HINSTANCE instance) {
  // First the COM server's proxy/stub notes the module handle.
  qvlib::PrxNoteModule(instance);
  // The product's settings may move the log; without them, or when they
  // cannot be read, the log stays beside the host executable. A "path" in
  // QV_LOG.INI still replaces this base at every opening.
  qvlib::CQVString location;
  if (qvlib::GetSettingsLogLocation(location) == S_OK) {
    qvlib::CQVLog::GetInstance()->SetPath(location);
  }
  qvlib::StartProcessLog();
  // Last the COM server module keeps the handle, and the load is refused
  // when its own initialisation failed. An ELF loader cannot refuse a load
  // from here: the COM entries then answer E_UNEXPECTED and the log says
  // why.
  return qvlib::AttachComServerModule(instance);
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
