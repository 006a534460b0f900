// CQVIMAPIWriter: writing a file set without an image file, from the
// in-memory file-system image of qvmediafilesystem.h.
#include "imapi/qvimapiwriter.h"

#include <imapi2fserror.h>

#include <atl/advise.h>

#include "core/qvimapimanager.h"
#include "imapi/qverrordescription.h"
#include "imapi/qvhresultname.h"
#include "imapi/qvmediafilesystem.h"

namespace qvlib {
namespace {

// Burns a set of files without an image file on disk: CreateMediaFileSystem delivers the file
// system as a stream, and IMAPI2's data writer writes that stream to the medium. The writer, its
// sink, the recorder and the medium type are settled first, so a drive refused there costs no
// image build. Each failing step leaves the do/while(false) block with its code in hr, and the
// code after the block releases what exists. The host gets failure events from the build onward;
// earlier failures show only in the log and the returned code.
const DWORD kAllContexts = 0x17;
const wchar_t kClientName[] = L"ZARAZOD";

// As for the image-file write: a drive that keeps answering that its
// medium is becoming ready is given a minute, and the host may end the
// wait sooner through m_bAbort.
const int kBecomingReadyRetries = 60;
// One pause for each retry: 60 of them add up to a minute of waiting, around at most 61 calls of
// Write.
const DWORD kBecomingReadyPauseMs = 1000;

}  // namespace

HRESULT CQVIMAPIWriter::DoBurnOnTheFly(const PathList& sources, const PathList& destinations,
                                       const wchar_t* BootPath,
                                       const wchar_t* strVolumeName) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"CQVIMAPIWriter : BurnOnTheFly()");
  // The cast matters: %d reads an int, while size() is wider than that in a 64-bit build.
  log->LogInfo(L"Source size:%d", static_cast<int>(sources.size()));
  log->LogInfo(L"Destination size:%d", static_cast<int>(destinations.size()));

  IDiscFormat2Data* pIDiscFormat = nullptr;
  // Set once AtlAdvise has succeeded; it selects between FreeObject and a plain Release at the
  // end.
  bool advised = false;
  IDiscRecorder2* pDiscRecorder = nullptr;
  IStream* pStream = nullptr;
  HRESULT hr = S_OK;

  // The other fields of the event stay zero; only the phase is told.
  auto sendBurnPhase = [this](LONG status) {
    WriterEventInfo info = {};
    info.nStatus = status;
    SendEvent(WRITER_EVENT_BURN_ON_THE_FLY, &info);
  };

  do {
    log->LogInfo(L"CoCreateInstance(MsftDiscFormat2Data)");
    hr = CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, kAllContexts, IID_IDiscFormat2Data,
                          reinterpret_cast<void**>(&pIDiscFormat));
    if (FAILED(hr) || pIDiscFormat == nullptr) {
      // A success code without an object is made a failure, since the caller would read it as a
      // finished burn.
      if (SUCCEEDED(hr)) hr = E_POINTER;
      log->LogWarning(L"Unable to Initialize IDiscFormat2Data - Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      break;
    }

    log->LogInfo(L"CComObject<CQVFormatDataEvents2>::CreateInstance");
    CQVFormatDataEvents2Object* sink = nullptr;
    hr = CQVFormatDataEvents2Object::CreateInstance(&sink);
    if (FAILED(hr) || sink == nullptr) {
      if (SUCCEEDED(hr)) hr = E_POINTER;
      log->LogWarning(L"Unable to Initialize CQVFormatDataEvents2 - Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      break;
    }
    // The writer's reference; the connection takes its own.
    sink->AddRef();
    // Stored before the connection is tried, so if AtlAdvise fails the sink still has an owner:
    // the next write or the destructor releases it.
    ReplaceProgressSink(sink);

    log->LogInfo(
        L"::AtlAdvise(pIDiscFormat, m_pProgEvent->GetUnknown(), IID_DDiscFormat2DataEvents, "
        L"&m_dwCookie);");
    // The cookie identifies this connection and is needed again by FreeObject, so it must not
    // change while the write runs.
    hr = atl::AtlAdvise(pIDiscFormat, m_pProgEvent->GetUnknown(), IID_DDiscFormat2DataEvents,
                        &m_dwCookie);
    if (FAILED(hr)) {
      log->LogWarning(L"Unable to Initialize AtlAdvise - Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      break;
    }
    advised = true;

    // The sink is already connected here, so this exit and the later ones go through FreeObject.
    if (m_pIMAPIManager == nullptr) {
      log->LogError(L"m_pIMAPIManager is NULL");
      hr = E_INVALIDARG;
      break;
    }

    log->LogInfo(L"m_pIMAPIManager->GetDiscRecorder(m_dwDiscRecorder, pDiscRecorder);");
    hr = FetchRecorder(&pDiscRecorder);
    if (FAILED(hr) || pDiscRecorder == nullptr) {
      log->LogWarning(L"pDiscRecorder is NULL");
      // Every failed fetch is reported as E_INVALIDARG; the fetch's own code is dropped, unlike in
      // the image-file write.
      hr = E_INVALIDARG;
      break;
    }

    log->LogInfo(L"pIDiscFormat->IsRecorderSupported(pDiscRecorder, &isSupported)");
    // Starts as false, so a failed query that leaves it untouched also reads as not supported.
    VARIANT_BOOL isSupported = VARIANT_FALSE;
    hr = pIDiscFormat->IsRecorderSupported(pDiscRecorder, &isSupported);
    log->LogVariable(L"\"isSupported\"", static_cast<int>(isSupported), 0, 0);
    if (isSupported == VARIANT_FALSE || FAILED(hr)) {
      log->LogWarning(L"Recorder not supported");
      // A query that succeeded still wrote nothing: the caller must not
      // take the write for done.
      if (SUCCEEDED(hr)) hr = E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED;
      break;
    }

    log->LogInfo(L"pIDiscFormat->put_Recorder(pDiscRecorder)");
    hr = pIDiscFormat->put_Recorder(pDiscRecorder);
    if (FAILED(hr)) {
      log->LogWarning(L"IDiscFormat2Data->put_Recorder Failed - Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      break;
    }

    log->LogInfo(L"pIDiscFormat->put_ClientName(Value.AllocSysString())");
    BSTR clientName = SysAllocString(kClientName);
    hr = pIDiscFormat->put_ClientName(clientName);
    // Freed before hr is tested, because the string remains the caller's whether or not the name
    // is accepted.
    SysFreeString(clientName);
    if (FAILED(hr)) {
      log->LogWarning(L"IDiscFormat2Data->put_ClientName Failed - Error:0x%08x -\"%s\"", hr,
                      GetHResultName(hr).GetString());
      break;
    }

    log->LogInfo(L"pIDiscFormat->get_SupportedMediaTypes(&mediaTypes)");
    SAFEARRAY* mediaTypes = nullptr;
    hr = pIDiscFormat->get_SupportedMediaTypes(&mediaTypes);
    // The list itself is not used, only whether the drive can be asked for it. The array belongs
    // to the caller and is destroyed ahead of the test, so the failure exit does not leak it.
    if (mediaTypes != nullptr) SafeArrayDestroy(mediaTypes);
    if (FAILED(hr)) {
      log->LogWarning(
          L"IDiscFormat2Data->get_SupportedMediaTypes Failed - Error:0x%08x -\"%s\"", hr,
          GetHResultName(hr).GetString());
      break;
    }

    log->LogInfo(L"pIDiscFormat->get_CurrentPhysicalMediaType(&mediaType)");
    IMAPI_MEDIA_PHYSICAL_TYPE mediaType = IMAPI_MEDIA_TYPE_UNKNOWN;
    hr = pIDiscFormat->get_CurrentPhysicalMediaType(&mediaType);
    // Only the result code counts here; the type that was read takes no part in the burn.
    if (FAILED(hr)) {
      log->LogWarning(
          L"IDiscFormat2Data->get_CurrentPhysicalMediaType Failed - Error:0x%08x -\"%s\"", hr,
          GetHResultName(hr).GetString());
      break;
    }

    // Has to be in place before Write, as the sink gets its progress events during that call.
    m_pProgEvent->m_pWriterCallBack = GetCallBack();

    log->LogInfo(L"qvlib::CreateMediaFileSystem");
    // Null boot path and volume name are passed as empty texts, so the builder never gets a null
    // for them.
    hr = CreateMediaFileSystem(sources, destinations, BootPath != nullptr ? BootPath : L"",
                               &pStream, strVolumeName != nullptr ? strVolumeName : L"");
    // IMAPI_E_DUP_NAME is let through although it is a failure code: if the build still gave a
    // stream, the burn goes on and hr is replaced by the next call's result.
    if (FAILED(hr) && hr != IMAPI_E_DUP_NAME) {
      sendBurnPhase(WRITER_PHASE_FAILED);
      log->LogWarning(L"CreateMediaFileSystem Failed");
      break;
    }
    log->LogInfo(L"pStream:%p", static_cast<void*>(pStream));
    log->LogVariable(L"\"hr\"", hr, 1, 0);
    if (pStream == nullptr) {
      // A build that answered without a stream has nothing to write; its
      // answer must not pass for a finished burn.
      if (SUCCEEDED(hr) || hr == IMAPI_E_DUP_NAME) hr = E_POINTER;
      sendBurnPhase(WRITER_PHASE_FAILED);
      log->LogWarning(L"SHCreateStreamOnFileEx Failed");
      break;
    }

    log->LogInfo(L"pIDiscFormat->put_ForceMediaToBeClosed(VARIANT_TRUE);");
    hr = pIDiscFormat->put_ForceMediaToBeClosed(VARIANT_TRUE);
    if (FAILED(hr)) {
      sendBurnPhase(WRITER_PHASE_FAILED);
      log->LogWarning(
          L"IDiscFormat2Data->put_ForceMediaToBeClosed Failed- Error:0x%08x - \"%s\"", hr,
          GetHResultName(hr).GetString());
      break;
    }

    log->LogInfo(L"pIDiscFormat->Write(pStream:%p);", static_cast<void*>(pStream));
    hr = pIDiscFormat->Write(pStream);
    // Repeats the write only while the drive says its medium is becoming ready. For example, if
    // the third attempt answers S_OK, the loop ends after two pauses with hr at S_OK.
    for (int retry = 0; hr == E_IMAPI_RECORDER_MEDIA_BECOMING_READY &&
                        retry < kBecomingReadyRetries;
         ++retry) {
      if (CheckAbort() == E_ABORT) {
        // Replaces the becoming-ready code, so the abort takes the failure path below and the
        // caller gets E_ABORT.
        hr = E_ABORT;
        break;
      }
      Sleep(kBecomingReadyPauseMs);
      // The second check catches an abort made during the pause, before the drive is asked to
      // write again.
      if (CheckAbort() == E_ABORT) {
        hr = E_ABORT;
        break;
      }
      // Every attempt reads the image from its start.
      LARGE_INTEGER start = {};
      pStream->Seek(start, STREAM_SEEK_SET, nullptr);
      hr = pIDiscFormat->Write(pStream);
    }
    // Taken before anything else can touch the thread's error object.
    const CQVString words =
        FAILED(hr) ? TakeErrorDescription(pIDiscFormat, IID_IDiscFormat2Data)
                   : CQVString();

    if (FAILED(hr)) {
      // The mark decides between aborted and failed, whatever code Write gave back; hr itself goes
      // to the caller unchanged.
      if (CheckAbort() == E_ABORT) {
        sendBurnPhase(WRITER_PHASE_ABORTED);
        log->LogWarning(L"User Abort");
      } else {
        sendBurnPhase(WRITER_PHASE_FAILED);
        log->LogWarning(L"IDiscFormat2Data->Write Failed- Error:0x%08x -\"%s\"%s", hr,
                        GetHResultName(hr).GetString(),
                        DescriptionSuffix(words).GetString());
      }
      break;
    }
    log->LogInfo(L"Burn End With success");
  } while (false);

  if (advised) {
    // Ends the sink's connection and releases the data writer. Its result is kept apart from hr,
    // so trouble in the cleanup is logged but does not turn a finished burn into a failed one.
    const HRESULT freed = FreeObject(pIDiscFormat, m_dwCookie);
    if (FAILED(freed)) {
      log->LogError(L"::FreeObject(pIDiscFormat, m_dwCookie); failed:0x%x", freed);
    }
  } else if (pIDiscFormat != nullptr) {
    pIDiscFormat->Release();
  }
  // The stream and the recorder are let go after the data writer that was using them.
  if (pStream != nullptr) pStream->Release();
  if (pDiscRecorder != nullptr) pDiscRecorder->Release();
  return hr;
}

}  // namespace qvlib
