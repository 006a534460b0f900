// A host that burns as an application does: it reaches the module only
// through the exported factory, the writer's public members and
// operations, and its own callback object.
//
// burn_host MODULE [setting ...] STEP ...
//
// Settings:
//   drive=E            the writer with this letter (default: the first)
//   method=fly         burn on the fly (default: through an image file)
//   temp=WINPATH       the writer's temporary folder
//   keep               keep the temporary image after a good burn
//   volume=NAME        the volume name (default "SCENARIO")
//   pair=SRC|BURN|VER  a source with its destination for Burn and for Verify
//   abort-at=C/S[#N]   set m_bAbort at the Nth event C with status S
//   cancel-at=C/S[#N]  call UserCancel there instead
// Steps, run in order until one fails: wait, burn, verify.
//
// Prints "writers N", then one line per event, "event C/S @STATE CUR/TOTAL"
// (for an image builder's message, "event 21/5 @STATE msg=TEXT"), and one
// line per step: "wait HR type=0x.. status=N @STATE", "burn HR @STATE",
// "verify HR @STATE", with HR in hex. Exits 0 when every step was run and
// succeeded, 1 when a step failed, 2 for bad arguments or no writer.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zarazod/qvposixpath.h>
#include <zarazod/zarazod.h>

namespace {

using Factory = qvlib::CQVODDManager* (*)();
using qvlib::posixpath::Utf8FromWide;
using qvlib::posixpath::WideFromUtf8;

// Where to act: the Nth event with this code and status.
struct Trigger {
  int code = -1;
  int status = -1;
  int nth = 1;
  int seen = 0;
  bool Hit(int c, int s) {
    return c == code && s == status && ++seen == nth;
  }
};

bool ParseTrigger(const std::string& text, Trigger* trigger) {
  int nth = 1;
  int n = std::sscanf(text.c_str(), "%d/%d#%d", &trigger->code, &trigger->status, &nth);
  trigger->nth = nth;
  return n >= 2;
}

class HostCallBack : public qvlib::CQVWriterCallBack {
 public:
  explicit HostCallBack(qvlib::CQVWriter* writer) : writer_(writer) {}

  int OnEvent(int nEvent, qvlib::WriterEventInfo* pInfo) override {
    const int state = writer_->m_pOperationState->m_nId;
    if (nEvent == qvlib::WRITER_EVENT_BUILD_ISO && pInfo->nStatus == qvlib::WRITER_PHASE_ABORTED) {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(pInfo->nCurrent);
      std::printf("event %d/%d @%d msg=%s\n", nEvent, static_cast<int>(pInfo->nStatus), state,
                  text != nullptr ? Utf8FromWide(text).c_str() : "");
    } else {
      std::printf("event %d/%d @%d %ld/%ld\n", nEvent, static_cast<int>(pInfo->nStatus), state,
                  static_cast<long>(pInfo->nCurrent), static_cast<long>(pInfo->nTotal));
    }
    // The write's progress arrives while IMAPI2 holds the thread; a
    // cancellation from here reaches it as one from another thread would.
    if (abort.Hit(nEvent, pInfo->nStatus)) writer_->m_bAbort = 1;
    if (cancel.Hit(nEvent, pInfo->nStatus)) writer_->UserCancel();
    return 0;
  }

  Trigger abort;
  Trigger cancel;

 private:
  qvlib::CQVWriter* const writer_;
};

struct Settings {
  wchar_t letter = 0;
  bool on_the_fly = false;
  bool temp_given = false;
  std::wstring temp;
  bool keep = false;
  std::wstring volume = L"SCENARIO";
  qvlib::CQVWriter::PathList sources;
  qvlib::CQVWriter::PathList burn_destinations;
  qvlib::CQVWriter::PathList verify_destinations;
  Trigger abort;
  Trigger cancel;
  std::vector<std::string> steps;
};

bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
  const std::string p(prefix);
  if (text.compare(0, p.size(), p) != 0) return false;
  *rest = text.substr(p.size());
  return true;
}

bool ParseArguments(int argc, char** argv, Settings* settings) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (StartsWith(arg, "drive=", &value) && value.size() == 1) {
      settings->letter = static_cast<wchar_t>(value[0]);
    } else if (arg == "method=fly") {
      settings->on_the_fly = true;
    } else if (arg == "method=image") {
      settings->on_the_fly = false;
    } else if (StartsWith(arg, "temp=", &value)) {
      settings->temp_given = true;
      settings->temp = WideFromUtf8(value);
    } else if (arg == "keep") {
      settings->keep = true;
    } else if (StartsWith(arg, "volume=", &value)) {
      settings->volume = WideFromUtf8(value);
    } else if (StartsWith(arg, "pair=", &value)) {
      const size_t first = value.find('|');
      const size_t second = first == std::string::npos ? first : value.find('|', first + 1);
      if (second == std::string::npos) return false;
      settings->sources.push_back(WideFromUtf8(value.substr(0, first)));
      settings->burn_destinations.push_back(WideFromUtf8(value.substr(first + 1, second - first - 1)));
      settings->verify_destinations.push_back(WideFromUtf8(value.substr(second + 1)));
    } else if (StartsWith(arg, "abort-at=", &value)) {
      if (!ParseTrigger(value, &settings->abort)) return false;
    } else if (StartsWith(arg, "cancel-at=", &value)) {
      if (!ParseTrigger(value, &settings->cancel)) return false;
    } else if (arg == "wait" || arg == "burn" || arg == "verify") {
      settings->steps.push_back(arg);
    } else {
      std::fprintf(stderr, "bad argument: %s\n", arg.c_str());
      return false;
    }
  }
  return true;
}

// Runs the steps; true when all succeeded.
bool RunSteps(qvlib::CQVWriter* writer, const Settings& settings) {
  for (const std::string& step : settings.steps) {
    HRESULT hr = S_OK;
    if (step == "wait") {
      qvlib::QVMediaInfo info = {0, 0};
      hr = writer->WaitForMedia(&info);
      std::printf("wait %08x type=0x%lx status=%ld @%d\n", static_cast<unsigned>(hr),
                  static_cast<unsigned long>(info.dwMediaType),
                  static_cast<long>(info.nMediaStatus),
                  static_cast<int>(writer->m_pOperationState->m_nId));
    } else if (step == "burn") {
      hr = writer->Burn(settings.sources, settings.burn_destinations, L"",
                        settings.volume.c_str());
      std::printf("burn %08x @%d\n", static_cast<unsigned>(hr),
                  static_cast<int>(writer->m_pOperationState->m_nId));
    } else {
      hr = writer->Verify(settings.sources, settings.verify_destinations);
      std::printf("verify %08x @%d\n", static_cast<unsigned>(hr),
                  static_cast<int>(writer->m_pOperationState->m_nId));
    }
    std::fflush(stdout);
    if (hr < 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (argc < 2 || !ParseArguments(argc, argv, &settings)) return 2;
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load: %s\n", dlerror());
    return 2;
  }
  auto factory =
      reinterpret_cast<Factory>(dlsym(module, "_QV_Factory_Creation_Function_CQVODDManager"));
  if (factory == nullptr) return 2;

  qvlib::CQVODDManager* manager = factory();
  manager->CreateManager();
  manager->Create();
  std::printf("writers %zu\n", manager->m_writers.size());
  qvlib::CQVWriter* writer = nullptr;
  for (qvlib::CQVWriter* candidate : manager->m_writers) {
    if (settings.letter == 0 || candidate->m_cDriveLetter == settings.letter) {
      writer = candidate;
      break;
    }
  }
  int status = 2;
  if (writer != nullptr) {
    HostCallBack callback(writer);
    callback.abort = settings.abort;
    callback.cancel = settings.cancel;
    writer->m_pCallBack = &callback;
    if (settings.on_the_fly) writer->SetBurnMethod(1);
    if (settings.temp_given) writer->m_strTempFolder = settings.temp.c_str();
    if (settings.keep) writer->m_bDeleteIsoAfterSuccess = 0;
    status = RunSteps(writer, settings) ? 0 : 1;
    // The callback dies with this scope; the writer must not keep it.
    writer->m_pCallBack = &writer->m_defaultCallBack;
  }
  manager->ClearWriters();
  manager->Release();
  delete manager;
  std::fflush(stdout);
  return status;
}
