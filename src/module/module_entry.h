// The module's load-time entry and the steps it runs when the module is
// attached to a process. Each step is its own function so that the parts of
// the module that own a step can slot it in at its place.
#ifndef ZARAZOD_SRC_MODULE_MODULE_ENTRY_H_
#define ZARAZOD_SRC_MODULE_MODULE_ENTRY_H_

#include <windows.h>

// The entry the system loader calls with DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH,
// DLL_THREAD_ATTACH and DLL_THREAD_DETACH; `instance` is this module's handle.
// FALSE at process attach refuses the load. Runs under the loader's lock, on
// the loading thread, before any other code of the module.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace qvlib {

// Builds the process-wide log, sets its level mask to every bit and opens a
// new file with QV_LOG.INI honoured. The load goes on whether or not the
// file could be opened: a closed log only loses its lines.
void StartProcessLog();

}  // namespace qvlib

#endif  // ZARAZOD_SRC_MODULE_MODULE_ENTRY_H_
