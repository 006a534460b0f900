// The one entry point of the drive classes.
#include <zarazod/qvoddmanager.h>

#include "core/qvimapimanager.h"

qvlib::CQVODDManager* _QV_Factory_Creation_Function_CQVODDManager() {
  return new qvlib::CQVIMAPIManager();
}
