/*
 * Makes a builder by wrapping a new mastering-kit implementation in the facade that owns it.
 */
#include <new>

#include <zarazod/qvlog.h>

#include "iso/qviso.h"
#include "iso/qvisoconcrete.h"
#include "iso/qvisoghimpl.h"

namespace qviso {

using qvlib::CQVLog;

IQVIso* CreateIsoBuilder(int implChoice, LPQVISOCALLBACK lpUserCallback,
                         LPVOID lpUserContext) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogVariable(L"ImplChoice", implChoice, 0, 0);
  if (implChoice != 0 && implChoice != 1) return NULL;
  IQVIsoImpl* pImpl = new (std::nothrow) CQVIsoGHImpl();
  // Only logged: the facade accepts null, and its builds then answer E_FAIL.
  if (pImpl == NULL) log->LogError(L"pImpl = new CQVIsoGHImpl(); has failed");
  IQVIsoGH* builder =
      new (std::nothrow) IQVIsoGH(pImpl, lpUserCallback, lpUserContext);
  if (builder == NULL) {
    // No facade exists to own the implementation, so it is freed here.
    delete pImpl;
    return NULL;
  }
  return builder;
}

}  // namespace qviso
