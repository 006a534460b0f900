/*
 * Carries remarks from a disc master's drives into the process log. LogDriveMessagesOf asks the
 * master for its message source and registers one shared sink there; the source can then call
 * OnDriveMessage, which chooses the log level and composes the line. Registration goes through the
 * master, so each master needs its own call.
 */
#include "imapi/qvdrivemessagelog.h"

#include <imapi2drivemessages.h>

#include <zarazod/qvlog.h>

namespace qvlib {
namespace {

// Lives as long as the process: the backend may still remark from another
// thread while the module ends, so it is never freed and counts nothing.
class DriveMessageLog final : public IDriveMessageSink {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, IID_IDriveMessageSink)) {
      *ppv = static_cast<IDriveMessageSink*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: whatever callers acquire or release, the object stays, which is why
  // QueryInterface can hand out the pointer without calling AddRef.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP OnDriveMessage(DRIVE_MESSAGE_SEVERITY severity, LPCWSTR origin,
                              LPCWSTR drive, LPCWSTR text) override {
    if (origin == nullptr || text == nullptr) return E_POINTER;
    const bool named = drive != nullptr && drive[0] != L'\0';
    const wchar_t* const space = named ? L" " : L"";
    if (!named) drive = L"";
    CQVLog* log = CQVLog::GetInstance();
    if (severity == DRIVE_MESSAGE_WARNING) {
      log->LogWarning(L"%s: %s%sWARNING: %s", origin, drive, space, text);
    } else {
      // A severity other than warning or hint is logged as NOTE.
      const wchar_t* word = severity == DRIVE_MESSAGE_HINT ? L"HINT" : L"NOTE";
      log->LogInfo(L"%s: %s%s%s: %s", origin, drive, space, word, text);
    }
    return S_OK;
  }
};

}  // namespace

HRESULT LogDriveMessagesOf(IDiscMaster2* master) {
  if (master == nullptr) return E_POINTER;
  static DriveMessageLog* sink = new DriveMessageLog();
  IDriveMessageSource* source = nullptr;
  if (FAILED(master->QueryInterface(IID_IDriveMessageSource,
                                    reinterpret_cast<void**>(&source)))) {
    // A success code, so FAILED() does not treat a master without remarks as an error.
    return S_FALSE;
  }
  const HRESULT hr = source->SetDriveMessageSink(sink);
  source->Release();
  return hr;
}

}  // namespace qvlib
