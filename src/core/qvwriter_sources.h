// The one walk of a burn's sources before anything is built: what the
// disc cannot hold as it is, what is left out, what cannot be read, and
// whether it fits, told to the log and the host.
#ifndef ZARAZOD_SRC_CORE_QVWRITER_SOURCES_H_
#define ZARAZOD_SRC_CORE_QVWRITER_SOURCES_H_

#include <windows.h>

#include <zarazod/qvwriter.h>

#include "iso/qvsourcesurvey.h"

namespace qvlib {

// Walks the sources as either burn method will: every name the disc
// cannot hold and every entry left out is a log warning and an event
// (WRITER_EVENT_NAME_CHANGED, WRITER_EVENT_LEFT_OUT); a source that cannot
// be read (WRITER_EVENT_SOURCE_UNREADABLE, its system error as the result),
// a file of 4 GiB or more (ISO_E_FILE_TOO_LARGE) and, when `freeSectors`
// is positive, files that alone need more sectors than that
// (E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA) fail here, before
// an image is built or the disc touched. Within a CheckedSourcesScope for
// `writer` it does nothing: the sources were walked already.
HRESULT CheckBurnSources(CQVWriter* writer, const CQVWriter::PathList& sources,
                         const CQVWriter::PathList& destinations, LONG freeSectors = 0);

// While it lives, the thread's burn for `writer` counts as checked, so the
// steps it goes through do not walk the sources again.
// Opened before CheckBurnSources by a burn that builds an image, and kept
// until the build ends: the build then takes the tree the check walked
// instead of walking the sources again.
using KeepCheckedTree = qviso::KeepSurveyedTree;

class CheckedSourcesScope {
 public:
  explicit CheckedSourcesScope(const CQVWriter* writer);
  ~CheckedSourcesScope();
  CheckedSourcesScope(const CheckedSourcesScope&) = delete;
  CheckedSourcesScope& operator=(const CheckedSourcesScope&) = delete;

 private:
  const CQVWriter* const previous_;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_CORE_QVWRITER_SOURCES_H_
