// The ids a writer's state objects carry in m_nId. Hosts compare a writer's
// m_pTrayState->m_nId and m_pOperationState->m_nId with these: the state
// objects themselves stay inside the module. The values are stable; gaps are
// ids no state uses.
#ifndef ZARAZOD_QVWRITERSTATEIDS_H_
#define ZARAZOD_QVWRITERSTATEIDS_H_

namespace qvlib {

enum QVTrayStateId : int {
  QV_TRAY_UNKNOWN = 0,
  QV_TRAY_OPEN = 1,
  QV_TRAY_CLOSED_EMPTY = 2,
  QV_TRAY_CLOSED_LOADED = 3,
  QV_TRAY_LOCKED_EMPTY = 4,
  QV_TRAY_LOCKED_LOADED = 5,
};

enum QVOperationStateId : int {
  QV_OPERATION_IDLE = 0,
  QV_OPERATION_BUILDING_ISO = 2,
  QV_OPERATION_ISO_BUILT = 3,
  QV_OPERATION_BUILDING_ISO_FAILED = 4,
  QV_OPERATION_BURNING = 5,
  QV_OPERATION_BURNT = 6,
  QV_OPERATION_BURNING_FAILED = 7,
  QV_OPERATION_BURNING_ISO = 10,
  QV_OPERATION_BURNING_ON_THE_FLY = 11,
  QV_OPERATION_VERIFYING = 14,
  QV_OPERATION_VERIFYING_FAILED = 15,
  QV_OPERATION_FORMATTING = 16,
  QV_OPERATION_FORMATTING_FAILED = 17,
  QV_OPERATION_WAITING_MEDIA = 18,
  QV_OPERATION_WAITING_MEDIA_FAILED = 19,
};

}  // namespace qvlib

#endif  // ZARAZOD_QVWRITERSTATEIDS_H_
