// QVMediaInfo: what a writer reports about the medium in its drive.
#ifndef ZARAZOD_QVMEDIAINFO_H_
#define ZARAZOD_QVMEDIAINFO_H_

#include <zarazod/wintypes.h>

namespace qvlib {

// Two 32-bit words that hosts read directly. dwMediaType uses the media
// flag word that also describes a writer's capabilities (m_dwCapabilities);
// 0 when the medium's kind is unknown. nMediaStatus: 0 unknown, 1 blank,
// 2 written and rewritable in place, 3 written.
struct QVMediaInfo {
  DWORD dwMediaType;
  LONG nMediaStatus;
};

static_assert(sizeof(QVMediaInfo) == 8, "QVMediaInfo is shared with hosts");

}  // namespace qvlib

#endif  // ZARAZOD_QVMEDIAINFO_H_
