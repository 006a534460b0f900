// The host's receiver of writer events, the writer's built-in receiver, and
// the shapes of the progress callbacks that a writer relays to its host.
#ifndef ZARAZOD_QVWRITERCALLBACK_H_
#define ZARAZOD_QVWRITERCALLBACK_H_

#include <zarazod/qvwriterevent.h>
#include <zarazod/wintypes.h>

namespace qvlib {

// A host derives from this class, installs an object in a writer's
// m_pCallBack and keeps owning it: the writer never deletes it, so it must
// outlive the writer or be taken out first. Events arrive synchronously on
// the thread that runs the writer's operation (IMAPI2 write progress
// included), so OnEvent should return quickly: a slow OnEvent stalls the
// burn or verification in progress. OnEvent may set the writer's m_bAbort.
// Defined entirely here, so a host needs nothing from the module to derive
// from it.
class CQVWriterCallBack {
 public:
  // `pInfo` is valid only during the call. The result is ignored by every
  // sender.
  virtual int OnEvent(int nEvent, WriterEventInfo* pInfo) = 0;
  virtual ~CQVWriterCallBack() {}
};

// The receiver every writer embeds and uses until the host installs its own:
// it drops every event.
class CQVDefaultWriterCallBack : public CQVWriterCallBack {
 public:
  int OnEvent(int /*nEvent*/, WriterEventInfo* /*pInfo*/) override { return 0; }
};

// The image builder's progress callback. `type` 0: progress, `first` the
// sectors written so far and `second` the sectors of the whole image;
// `type` 1: a message, `first` the address of a wide text (valid during the
// call, possibly 0) and `second` its length in characters. `context` comes
// back as it was handed to the builder. Non-zero goes on, 0 stops the build.
typedef int(CALLBACK* LPQVISOUSERCALLBACK)(int type, LONG_PTR first,
                                           LONG second, void* context);

// The verifier's callback: `event` 0 begin, 1 a file matched, 2 end (for
// these `path` is null and 0 stops the verification), 3 a file failed
// (`path` names it; `value` 1 when a file is missing, 0 when the check
// values differ; 1 fails the verification, anything else skips the file).
// For 0 to 2 `value` is the number of files to check. `context` comes back
// as it was handed to the verifier.
typedef int(CALLBACK* LPQVVERIFCALLBACK)(int event, const wchar_t* path,
                                         int value, void* context);

}  // namespace qvlib

#endif  // ZARAZOD_QVWRITERCALLBACK_H_
