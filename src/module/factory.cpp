// The one entry point of the drive classes.
#include <zarazod/qvoddmanager.h>

#include "com/czarazodmodule.h"
#include "core/qvimapimanager.h"

qvlib::CQVODDManager* _QV_Factory_Creation_Function_CQVODDManager() {
  // A load that Windows would have refused hands out nothing.
  if (qvlib::ZarazodModule().m_bInitFailed) return nullptr;
  return new qvlib::CQVIMAPIManager();
}
