// The process log opened in a private folder on the virtual clock, a
// recording user callback, and sources to build from.
#ifndef ZARAZOD_TESTS_UNIT_ISO_BUILDER_BUILDER_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_ISO_BUILDER_BUILDER_FIXTURE_H_

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <winapi/clock.h>
#include <winapi/testing.h>
#include <zarazod/qvlog.h>

#include "iso/qviso.h"
#include "iso/qvisoconcrete.h"
#include "iso/qvisoghimpl.h"
#include "test_support.h"

namespace zztest {

// 2024-03-01 12:00:00 UTC.
constexpr int64_t kBuildUnixSeconds = 1709294400;

struct IsoEvent {
  int type;
  LONG_PTR first;
  LONG second;
  std::wstring text;  // for messages
};

// Records every callback; `answer` decides what the builder hears back.
struct Recorder {
  std::vector<IsoEvent> events;
  std::function<int(const IsoEvent&)> answer = [](const IsoEvent&) { return 1; };

  static int Callback(int type, LONG_PTR first, LONG second, void* context) {
    Recorder* self = static_cast<Recorder*>(context);
    IsoEvent event{type, first, second, L""};
    if (type == qviso::ISO_EVENT_MESSAGE && first != 0) {
      event.text.assign(reinterpret_cast<const wchar_t*>(first), static_cast<size_t>(second));
    }
    self->events.push_back(event);
    return self->answer(self->events.back());
  }

  std::vector<std::wstring> Messages() const {
    std::vector<std::wstring> out;
    for (const IsoEvent& e : events) {
      if (e.type == qviso::ISO_EVENT_MESSAGE) out.push_back(e.text);
    }
    return out;
  }
};

class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(kBuildUnixSeconds));
    winapi::SetProcessImagePathForTesting(dir_.WinPath("host"));
    log_ = qvlib::CQVLog::GetInstance();
    log_->SetLevel(0x3F);
    ASSERT_TRUE(log_->Open(false, false));
    MakeDirs(dir_.File("src"));
  }
  void TearDown() override {
    log_->Close(false);
    winapi::ClearProcessImagePathForTesting();
    winapi::clock::UseRealTime();
  }

  qviso::IQVIso* NewBuilder(Recorder* recorder) {
    return qviso::CreateIsoBuilder(1, recorder ? &Recorder::Callback : nullptr, recorder);
  }
  static qviso::CQVIsoGHImpl* ImplOf(qviso::IQVIso* builder) {
    return static_cast<qviso::CQVIsoGHImpl*>(
        static_cast<qviso::IQVIsoConcrete*>(builder)->m_pImpl);
  }

  // The log's lines so far without their time stamps and indentation.
  std::vector<std::wstring> LogBodies() const {
    std::wstring name = log_->GetFileName().str();
    std::string path = Utf8(name.substr(2));
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    std::string bytes = ReadFileBytes(path);
    std::vector<std::wstring> out;
    for (std::wstring line : SplitLines(DecodeUtf16Le(bytes.size() > 2 ? bytes.substr(2) : ""))) {
      const size_t stamp = line.find(L"] ");
      if (line.empty() || line[0] != L'[' || stamp == std::wstring::npos) continue;
      line.erase(0, stamp + 2);
      // Error lines come as "|-> " and their body.
      line.erase(0, std::min(line.find_first_not_of(L' '), line.size()));
      out.push_back(line);
    }
    return out;
  }
  // Lines that begin with `prefix` (error lines may carry the system's
  // text after the body).
  int CountLines(const std::wstring& prefix) const {
    int n = 0;
    for (const std::wstring& line : LogBodies()) {
      if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    }
    return n;
  }

  std::wstring Win(const std::string& relative) const { return dir_.WinPath(relative); }

  TempDir dir_;
  qvlib::CQVLog* log_ = nullptr;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_ISO_BUILDER_BUILDER_FIXTURE_H_
