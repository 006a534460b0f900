// CQVIMAPIWriter: writing an ISO image file as one closed data session.
#include "imapi/qvimapiwriter.h"

#include <shlwapi.h>

#include "core/qvimapimanager.h"
#include "imapi/qverrordescription.h"
#include "imapi/qvhresultname.h"

namespace qvlib {
namespace {

// Burns an image file to the loaded medium through IMAPI2's data writer and tells the host when
// the write fails or is aborted. The work is one pass through a do/while(false) block: recorder,
// data writer, progress sink, settings, medium queries, callback, file stream, then the write with
// its waits for the drive. A failing step leaves its code in hr and breaks out, and the code after
// the block releases whatever was acquired by then. The sink has to be connected and given its
// callback before Write, because progress arrives while that call is still running.
const DWORD kAllContexts = 0x17;
const wchar_t kClientName[] = L"ZARAZOD";
// Win32's "the environment is incorrect": a write without a receiver for
// its events.
const DWORD kErrorBadEnvironment = 10;

// A drive that keeps answering that its medium is becoming ready is given
// a minute; the host may end the wait sooner through m_bAbort.
const int kBecomingReadyRetries = 60;
// With 60 retries this makes at most 60 seconds of pauses and 61 calls of Write, the first attempt
// included; the time spent inside Write comes on top.
const DWORD kBecomingReadyPauseMs = 1000;

}  // namespace

HRESULT CQVIMAPIWriter::DoBurnISOImage(const wchar_t* FileName,
                                       bool CloseDisc) {
  CQVLog* log = CQVLog::GetInstance();
  const int closeDisc = CloseDisc ? 1 : 0;
  // Stands in for a null FileName in the log's %s only; the stream is opened with FileName itself.
  const wchar_t* path = FileName != nullptr ? FileName : L"";
  log->LogEnter(L"CQVIMAPIWriter : BurnISOImage(FileName:%s , CloseDisc:%d)",
                path, closeDisc);

  // These start as null so that the release code at the end can tell which steps were reached.
  IDiscRecorder2* recorder = nullptr;
  IDiscFormat2Data* format = nullptr;
  // Decides how the data writer is let go: through FreeObject once the sink is connected, by a
  // plain Release before that.
  bool connected = false;
  IStream* stream = nullptr;
  HRESULT hr = S_OK;

  // Sends the write's own end event; the host's callback only.
  auto sendBurnPhase = [this](LONG status) {
    WriterEventInfo info = {};
    info.nStatus = status;
    SendEvent(WRITER_EVENT_BURN_ISO, &info);
  };

  do {
    // Tested ahead of FetchRecorder, which would answer E_POINTER for a missing manager; this
    // method answers E_INVALIDARG.
    if (m_pIMAPIManager == nullptr) {
      log->LogWarning(L"m_pIMAPIManager is NULL");
      hr = E_INVALIDARG;
      break;
    }
    hr = FetchRecorder(&recorder);
    if (recorder == nullptr) log->LogWarning(L"pDiscRecorder is NULL");
    // The failure test also covers a null recorder, since FetchRecorder turns a success without
    // one into E_POINTER.
    if (FAILED(hr)) break;

    hr = CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, kAllContexts,
                          IID_IDiscFormat2Data,
                          reinterpret_cast<void**>(&format));
    if (FAILED(hr) || format == nullptr) {
      // Without this a success code with no object would reach the caller as a finished burn.
      if (SUCCEEDED(hr)) hr = E_POINTER;
      log->LogWarning(
          L"Unable to Initialize IDiscFormat2Data - Error:0x%08x - \"%s\"", hr,
          GetHResultName(hr).GetString());
      break;
    }

    CQVFormatDataEvents2* sink = nullptr;
    hr = AdviseProgressSink(format, &m_dwCookie, &sink);
    if (FAILED(hr) || sink == nullptr) {
      if (SUCCEEDED(hr)) hr = E_POINTER;
      log->LogWarning(L"CreateFormatData has failed - Error:0x%08x - \"%s\"",
                      hr, GetHResultName(hr).GetString());
      break;
    }
    connected = true;
    // The reference passes to m_pProgEvent and the previous write's sink is released. The cleanup
    // below therefore leaves the sink alone; it lives until the next write or the destructor.
    ReplaceProgressSink(sink);

    hr = format->put_Recorder(recorder);
    if (FAILED(hr)) {
      log->LogWarning(
          L"IDiscFormat2Data->put_Recorder Failed - Error:0x%08x -\"%s\"", hr,
          GetHResultName(hr).GetString());
      break;
    }
    BSTR clientName = SysAllocString(kClientName);
    hr = format->put_ClientName(clientName);
    // The string stays the caller's property, so it is freed before hr is tested and no exit can
    // leak it.
    SysFreeString(clientName);
    if (FAILED(hr)) {
      log->LogWarning(
          L"IDiscFormat2Data->put_ClientName Failed - Error:0x%08x -\"%s\"", hr,
          GetHResultName(hr).GetString());
      break;
    }

    // A rewritable medium that holds data is written over.
    format->put_ForceOverwrite(VARIANT_TRUE);

    IMAPI_FORMAT2_DATA_MEDIA_STATE state =
        IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN;
    hr = format->get_CurrentMediaStatus(&state);
    log->LogInfo(L"get_CurrentMediaStatus() : mediaType:0x%x",
                 static_cast<int>(state));
    // An unknown state is only logged. The write ends here on a failed call, not on the state's
    // value.
    if (state == IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN) {
      log->LogError(L"get_CurrentMediaStatus : 0 == dataMediaState");
    }
    if (FAILED(hr)) {
      log->LogWarning(
          L"IDiscFormat2Data->get_CurrentMediaStatus Failed - Error:0x%08x - "
          L"\"%s\"",
          hr, GetHResultName(hr).GetString());
      break;
    }

    IMAPI_MEDIA_PHYSICAL_TYPE mediaType = IMAPI_MEDIA_TYPE_UNKNOWN;
    hr = format->get_CurrentPhysicalMediaType(&mediaType);
    log->LogInfo(L"get_CurrentPhysicalMediaType() : mediaType:0x%x",
                 static_cast<int>(mediaType));
    if (mediaType == IMAPI_MEDIA_TYPE_UNKNOWN) {
      log->LogError(L"IDiscFormat2Data->get_CurrentPhysicalMediaType Failed");
    }
    if (FAILED(hr)) {
      log->LogWarning(
          L"IDiscFormat2Data->get_CurrentPhysicalMediaType Failed - "
          L"Error:0x%08x - \"%s\"",
          hr, GetHResultName(hr).GetString());
      break;
    }

    // The sink passes progress on through this pointer, so a write without a receiver is refused
    // here, before the file is opened. The result is HRESULT_FROM_WIN32(10), which is 0x8007000A.
    m_pProgEvent->m_pWriterCallBack = GetCallBack();
    if (m_pProgEvent->m_pWriterCallBack == nullptr) {
      log->LogWarning(L"InitializeCallBack Failed");
      hr = HRESULT_FROM_WIN32(kErrorBadEnvironment);
      break;
    }

    // The FALSE means that a missing file is an error and is not created. Sharing is left open, so
    // other programs may keep the image open meanwhile.
    hr = SHCreateStreamOnFileEx(FileName, STGM_READ | STGM_SHARE_DENY_NONE,
                                FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream);
    if (stream == nullptr) {
      // An open that claims success without a stream still wrote nothing.
      if (SUCCEEDED(hr)) hr = E_POINTER;
      // From this step on a failure is also sent to the host as an event; the earlier ones show
      // only in the log and the returned code.
      sendBurnPhase(WRITER_PHASE_FAILED);
      log->LogWarning(L"SHCreateStreamOnFileEx Failed- Error:0x%08x - \"%s\"",
                      hr, GetHResultName(hr).GetString());
      break;
    }

    hr = format->put_ForceMediaToBeClosed(VARIANT_TRUE);
    if (FAILED(hr)) {
      sendBurnPhase(WRITER_PHASE_FAILED);
      log->LogWarning(
          L"IDiscFormat2Data->put_ForceMediaToBeClosed Failed- Error:0x%08x - "
          L"\"%s\"",
          hr, GetHResultName(hr).GetString());
      break;
    }

    log->LogInfo(L"Disables Media Change Notification (MCN) for the device.");
    // Kept in its own variable: a drive that refuses this is logged and the burn goes on, with hr
    // untouched.
    const HRESULT mcn = recorder->DisableMcn();
    if (FAILED(mcn)) log->LogError(L"DisableMcn has failed : 0x%x", mcn);

    log->LogInfo(L"Burning...");
    hr = format->Write(stream);
    // Only the becoming-ready answer is retried; success or another failure ends the loop at once.
    for (int retry = 0;
         hr == E_IMAPI_RECORDER_MEDIA_BECOMING_READY &&
         retry < kBecomingReadyRetries;
         ++retry) {
      if (CheckAbort() == E_ABORT) {
        hr = E_ABORT;
        break;
      }
      Sleep(kBecomingReadyPauseMs);
      // Asked again after the pause, so that an abort made during that second does not start
      // another attempt.
      if (CheckAbort() == E_ABORT) {
        hr = E_ABORT;
        break;
      }
      log->LogWarning(L"Drive busy - re-start Burning");
      // The stream is read from its start by every attempt.
      LARGE_INTEGER start = {};
      stream->Seek(start, STREAM_SEEK_SET, nullptr);
      hr = format->Write(stream);
    }
    // Taken before anything else can touch the thread's error object.
    const CQVString words =
        FAILED(hr) ? TakeErrorDescription(format, IID_IDiscFormat2Data)
                   : CQVString();
    log->LogInfo(L"Wait until mcn appears");

    if (FAILED(hr)) {
      // The abort mark is asked, not hr, because a write stopped by the user may come back with
      // some other failure code. A failure with the mark set counts as an abort.
      if (CheckAbort() == E_ABORT) {
        sendBurnPhase(WRITER_PHASE_ABORTED);
        log->LogWarning(L"User Abort");
      } else {
        sendBurnPhase(WRITER_PHASE_FAILED);
        log->LogWarning(L"IDiscFormat2Data->Write Failed- Error:0x%08x -\"%s\"%s",
                        hr, GetHResultName(hr).GetString(),
                        DescriptionSuffix(words).GetString());
      }
      break;
    }

    GetCallBack();
    log->LogInfo(L"Burn End With success : %s , %d", path, closeDisc);
  } while (false);

  // FreeObject takes over both the sink's disconnection and the release of the data writer, so
  // format must not be released again after it.
  if (connected) {
    FreeObject(format, m_dwCookie);
  } else if (format != nullptr) {
    format->Release();
  }
  if (stream != nullptr) stream->Release();
  if (recorder != nullptr) recorder->Release();
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

}  // namespace qvlib
