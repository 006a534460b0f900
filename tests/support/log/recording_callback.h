// A writer callback that records every event, for tests that compare what
// a writer reported.
#ifndef ZARAZOD_TESTS_SUPPORT_RECORDING_CALLBACK_H_
#define ZARAZOD_TESTS_SUPPORT_RECORDING_CALLBACK_H_

#include <functional>
#include <string>
#include <vector>

#include <zarazod/qvwriter.h>

namespace zztest {

// Keeps every event and its record; runs `hook` (when set) after
// recording, so a test can act in the middle of an operation, then answers
// `answer`.
class RecordingCallBack : public qvlib::CQVWriterCallBack {
 public:
  struct Event {
    int code;
    qvlib::WriterEventInfo info;
  };

  int OnEvent(int nEvent, qvlib::WriterEventInfo* pInfo) override {
    events.push_back({nEvent, *pInfo});
    if (hook) hook(events.back());
    return answer;
  }
  // "code/status" of the events, optionally only of these codes.
  std::vector<std::string> Codes(const std::vector<int>& only = {}) const {
    std::vector<std::string> codes;
    for (const Event& event : events) {
      bool wanted = only.empty();
      for (int code : only) wanted = wanted || code == event.code;
      if (wanted) {
        codes.push_back(std::to_string(event.code) + "/" +
                        std::to_string(event.info.nStatus));
      }
    }
    return codes;
  }

  std::vector<Event> events;
  std::function<void(const Event&)> hook;
  int answer = 0;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_SUPPORT_RECORDING_CALLBACK_H_
