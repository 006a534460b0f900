/*
 * Turns the progress callbacks of the image builder and the verifier into events of the writer
 * passed as context, and answers each call with go on or stop. Both relays work alike: a zeroed
 * info gets a status if the event is known, is sent only if that status is not 0, and GoOn then
 * asks the writer's CheckAbort. The verify relay also keeps a running count in the writer's
 * m_nVerifyCount, which lasts between calls, so a run has to start with the begin event that
 * resets it.
 */
#include "core/qvwriter_relays.h"

#include <zarazod/qvlog.h>

#include <wchar.h>

namespace qvlib {

namespace {

constexpr int kIsoEventProgress = 0;
constexpr int kIsoEventMessage = 1;

constexpr int kVerifEventBegin = 0;
constexpr int kVerifEventFileOk = 1;
constexpr int kVerifEventEnd = 2;
constexpr int kVerifEventFileError = 3;

// Both relays tell their caller to go on (1) or to stop (0). Without a
// writer (a null context) nobody could ever stop the caller, so both stop
// it at once.
int GoOn(CQVWriter* writer) { return writer->CheckAbort() == E_ABORT ? 0 : 1; }

}  // namespace

int CALLBACK WriterIsoBuilderRelay(int type, LONG_PTR first, LONG second,
                                   void* context) {
  CQVWriter* writer = static_cast<CQVWriter*>(context);
  if (writer == NULL) {
    CQVLog::GetInstance()->LogError(L"WriterIsoBuilderRelay NULL writer");
    return 0;
  }
  WriterEventInfo info = {};
  if (type == kIsoEventProgress) {
    info.nStatus = WRITER_PHASE_RUNNING;
  } else if (type == kIsoEventMessage) {
    const wchar_t* text = reinterpret_cast<const wchar_t*>(first);
    if (text != NULL) {
      CQVLog::GetInstance()->LogError(L" An error occurred: %s", text);
    }
    info.nStatus = WRITER_PHASE_ABORTED;
  }
  if (info.nStatus != 0) {
    info.nCurrent = first;
    info.nTotal = second;
    writer->SendEvent(WRITER_EVENT_BUILD_ISO, &info);
  }
  return GoOn(writer);
}

int CALLBACK WriterVerifyRelay(int event, const wchar_t* path, int value,
                               void* context) {
  CQVWriter* writer = static_cast<CQVWriter*>(context);
  CQVLog* log = CQVLog::GetInstance();
  if (writer == NULL) {
    log->LogError(L"WriterVerifyRelay NULL writer");
    return 0;
  }
  WriterEventInfo info = {};
  switch (event) {
    case kVerifEventBegin:
      writer->m_nVerifyCount = 0;
      info.nStatus = WRITER_PHASE_BEGIN;
      break;
    case kVerifEventFileOk:
      ++writer->m_nVerifyCount;
      info.nStatus = WRITER_PHASE_RUNNING;
      break;
    case kVerifEventEnd:
      info.nStatus = WRITER_PHASE_DONE;
      break;
    case kVerifEventFileError:
      // A failed file does not raise the count: after 4 good files out of 10 the log reads 4/10,
      // and the VERIFY event below carries 4 as well.
      log->LogInfo(L"Verification error  at %d/%d",
                   static_cast<int>(writer->m_nVerifyCount), value);
      info.nStatus = WRITER_PHASE_FAILED;
      break;
    default:
      log->LogError(L"Unknown QVVerif event : %d", event);
      break;
  }
  if (path != NULL && (event == kVerifEventFileOk || event == kVerifEventFileError)) {
    WriterEventInfo file = {};
    file.nStatus = info.nStatus;
    // The event carries the path's address and its length in characters without the terminator;
    // the text itself still belongs to this relay's caller.
    file.nCurrent = reinterpret_cast<LONG_PTR>(path);
    file.nTotal = static_cast<LONG>(wcslen(path));
    writer->SendEvent(WRITER_EVENT_VERIFY_FILE, &file);
  }
  if (info.nStatus != 0) {
    info.nCurrent = writer->m_nVerifyCount;
    info.nTotal = value;
    writer->SendEvent(WRITER_EVENT_VERIFY, &info);
  }
  return GoOn(writer);
}

}  // namespace qvlib
