// The tray state machine, driven through the writer's public operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_writer.h"

namespace zztest {
namespace {

using qvlib::CQVWriter;
using Tray = CQVWriter::TrayBaseState;

// The values index kEventNames, kMove and the columns of kAccepted, so a new event needs an entry
// at the same position in each of them and a higher kTrayEvents.
enum TrayEvent {
  kGetMediaInfo,
  kOpenTray,
  kLoadTray,
  kLockTray,
  kUnlockTray,
  kIsMediaIn
};
constexpr int kTrayEvents = 6;
const char* const kEventNames[kTrayEvents] = {"GetMediaInfo", "OpenTray",
                                              "LoadTray",     "LockTray",
                                              "UnlockTray",   "IsMediaIn"};

// Each value serves both as an index into kTrayStates and as the m_nId expected of that state; the
// table test checks the two against each other.
enum TrayId {
  kUnknown,
  kOpen,
  kCloseEmpty,
  kCloseLoaded,
  kLockedEmpty,
  kLockedLoaded
};
// The order must follow TrayId, since tests pick a starting state and check the final one by
// index.
const Tray* const kTrayStates[] = {
    &CQVWriter::TrayUnknownState::ms_instance,
    &CQVWriter::TrayOpenState::ms_instance,
    &CQVWriter::TrayCloseEmptyState::ms_instance,
    &CQVWriter::TrayCloseLoadedState::ms_instance,
    &CQVWriter::TrayLockedEmptyState::ms_instance,
    &CQVWriter::TrayLockedLoadedState::ms_instance,
};

// Which events each state accepts, by state id.
constexpr bool kAccepted[6][kTrayEvents] = {
    // GetMediaInfo OpenTray LoadTray LockTray UnlockTray IsMediaIn
    {false, true, true, false, false, true},   // unknown
    {false, false, true, false, false, true},  // open
    {false, true, false, false, false, true},  // closed, empty
    {true, true, false, true, false, true},    // closed, loaded
    {false, false, false, false, true, true},  // locked, empty
    {true, false, false, false, true, true},   // locked, loaded
};

// The back-end operation that moves the tray (or queries the medium) for
// each event.
const char* const kMove[kTrayEvents] = {"DoGetMediaInfo", "EjectTray",
                                        "CloseTray",      "Lock",
                                        "UnLock",         "DoIsMediaIn"};

// Sends one event through the writer's public operation, so that the wrapper's own notifications
// are exercised too. Only GetMediaInfo uses info.
HRESULT Offer(CQVWriter& writer, TrayEvent event, qvlib::QVMediaInfo* info) {
  switch (event) {
    case kGetMediaInfo:
      return writer.GetMediaInfo(info);
    case kOpenTray:
      return writer.OpenTray();
    case kLoadTray:
      return writer.LoadTray();
    case kLockTray:
      return writer.LockTray();
    case kUnlockTray:
      return writer.UnlockTray();
    case kIsMediaIn:
      return writer.IsMediaIn();
  }
  // Reached only with a value outside the enumeration.
  return E_UNEXPECTED;
}

// The events the public operation sends whether the state accepts or not.
std::vector<std::string> WrapperEvents(TrayEvent event) {
  // Each string is an event code and a status. Opening the tray sends one event, while the media
  // check sends a pair.
  if (event == kOpenTray) return {"6/0"};
  if (event == kIsMediaIn) return {"10/1", "10/4"};
  return {};
}

// How the back end answers in one pass over the table.
struct Pass {
  const char* name;
  HRESULT move;   // the tray movement or media query
  HRESULT media;  // the media check after a movement (or IsMediaIn's own)
};

// The expected outcome of an accepted event, straight from the transition
// table.
struct Outcome {
  HRESULT result;
  int state;
  std::vector<std::string> calls;
};

// Valid only for an event that the state accepts; the caller sorts out refusals first. The result
// gives the answer, the index of the final state and the exact back-end calls in order.
Outcome Expected(TrayEvent event, int from, const Pass& pass) {
  // Any non-negative HRESULT counts as success, so S_FALSE would pass as well as S_OK.
  const bool loaded = pass.media >= 0;
  // Handled before the movement check because this event moves nothing: the media answer alone
  // decides. The final state is one of the two closed states wherever it started, even from open
  // or locked.
  if (event == kIsMediaIn) {
    return {pass.media, loaded ? kCloseLoaded : kCloseEmpty, {"DoIsMediaIn"}};
  }
  // A failed movement leaves the state alone and skips the media check, so only one call is
  // recorded.
  if (pass.move < 0) return {pass.move, from, {kMove[event]}};
  switch (event) {
    case kGetMediaInfo:
      return {pass.move, from, {"DoGetMediaInfo"}};
    // A positive success code of the eject is not passed on.
    case kOpenTray:
      return {S_OK, kOpen, {"EjectTray"}};
    case kLoadTray:
      // Loading answers with the media check, whereas locking and unlocking answer with the
      // movement and use the check only to choose the state. With a movement of S_OK and a check
      // of E_FAIL, loading returns E_FAIL and locking returns S_OK, though both end in an empty
      // state.
      return {pass.media,
              loaded ? kCloseLoaded : kCloseEmpty,
              {"CloseTray", "DoIsMediaIn"}};
    case kLockTray:
      return {pass.move,
              loaded ? kLockedLoaded : kLockedEmpty,
              {"Lock", "DoIsMediaIn"}};
    case kUnlockTray:
      return {pass.move,
              loaded ? kCloseLoaded : kCloseEmpty,
              {"UnLock", "DoIsMediaIn"}};
    default:
      break;
  }
  return {E_UNEXPECTED, from, {}};
}

// Runs 3 passes over 6 states and 6 events, 108 cases, each with a fresh writer so that no state
// or script carries over.
TEST(TrayStatesTest, EveryCellOfTheTransitionTable) {
  // The first pass uses S_FALSE for the movement so that a success code passed through can be told
  // from a plain S_OK. The last one uses a specific failure code, which must come back unchanged.
  const Pass passes[] = {
      {"succeeds with a medium", S_FALSE, S_OK},
      {"succeeds without a medium", S_OK, E_FAIL},
      {"back end fails", static_cast<HRESULT>(0x80070015), E_FAIL},
  };
  for (const Pass& pass : passes) {
    for (int from = 0; from < 6; ++from) {
      for (int e = 0; e < kTrayEvents; ++e) {
        TrayEvent event = static_cast<TrayEvent>(e);
        SCOPED_TRACE(std::string(pass.name) + ", state " +
                     std::to_string(from) + ", " + kEventNames[e]);
        ScriptedWriter writer;
        RecordingCallBack callback;
        writer.m_pCallBack = &callback;
        // The state is set directly, so no back-end call is recorded before the event under test.
        writer.m_pTrayState = kTrayStates[from];
        writer.Script(kMove[event], {pass.move});
        // For IsMediaIn this replaces the line above: its query is the check.
        writer.Script("DoIsMediaIn", {pass.media});
        // The sevens are markers: a refused query must leave them in place, while an accepted one
        // must overwrite them.
        qvlib::QVMediaInfo info = {7, 7};

        HRESULT hr = Offer(writer, event, &info);

        EXPECT_EQ(callback.Codes(), WrapperEvents(event));
        // A refusal must leave no trace in the writer: same state, no back-end call, info
        // untouched. The host events checked above are sent all the same.
        if (!kAccepted[from][e]) {
          EXPECT_EQ(hr, E_ACCESSDENIED);
          EXPECT_EQ(writer.m_pTrayState, kTrayStates[from]);
          EXPECT_TRUE(writer.calls.empty());
          EXPECT_EQ(info.dwMediaType, 7u);
          continue;
        }
        Outcome expected = Expected(event, from, pass);
        EXPECT_EQ(hr, expected.result);
        // The state must be the shared instance itself, not merely one with the same id.
        EXPECT_EQ(writer.m_pTrayState, kTrayStates[expected.state]);
        EXPECT_EQ(writer.m_pTrayState->m_nId, expected.state);
        EXPECT_EQ(writer.Names(), expected.calls);
        if (event == kGetMediaInfo) {
          if (pass.move >= 0) {
            EXPECT_EQ(info.dwMediaType, writer.media_info.dwMediaType);
            EXPECT_EQ(info.nMediaStatus, writer.media_info.nMediaStatus);
          } else {
            // The scripted back end writes 0xBAD into both fields when it fails, so zeros here
            // prove that the state cleared them afterwards.
            EXPECT_EQ(info.dwMediaType, 0u);
            EXPECT_EQ(info.nMediaStatus, 0);
          }
        }
      }
    }
  }
}

// The tray state starts as unknown, which refuses the query and both lock operations without
// asking the back end. A successful media check moves it to closed and loaded, from where query,
// lock and unlock work in turn.
TEST(TrayStatesTest, ANewWriterNeedsAMediumBeforeQueryOrLock) {
  ScriptedWriter writer;
  qvlib::QVMediaInfo info = {5, 5};
  EXPECT_EQ(writer.GetMediaInfo(&info), E_ACCESSDENIED);
  EXPECT_EQ(writer.LockTray(), E_ACCESSDENIED);
  EXPECT_EQ(writer.UnlockTray(), E_ACCESSDENIED);
  EXPECT_EQ(info.dwMediaType, 5u);
  EXPECT_TRUE(writer.calls.empty());

  ASSERT_EQ(writer.IsMediaIn(), S_OK);
  EXPECT_EQ(writer.GetMediaInfo(&info), S_OK);
  EXPECT_EQ(info.dwMediaType, writer.media_info.dwMediaType);
  EXPECT_EQ(writer.LockTray(), S_OK);
  EXPECT_EQ(writer.m_pTrayState->m_nId, kLockedLoaded);
  EXPECT_EQ(writer.UnlockTray(), S_OK);
  EXPECT_EQ(writer.m_pTrayState->m_nId, kCloseLoaded);
}

TEST(TrayStatesTest, LoadingAnEmptyDriveAnswersTheMediaCheck) {
  ScriptedWriter writer;
  ASSERT_EQ(writer.OpenTray(), S_OK);
  ASSERT_EQ(writer.m_pTrayState->m_nId, kOpen);
  // Only the media check is scripted to fail; closing the tray has no script and answers S_OK, so
  // the failure returned must come from the check.
  writer.Script("DoIsMediaIn", {E_FAIL});
  EXPECT_EQ(writer.LoadTray(), E_FAIL);
  EXPECT_EQ(writer.m_pTrayState->m_nId, kCloseEmpty);
  // Closed but empty: neither a query nor a lock is possible.
  EXPECT_EQ(writer.LockTray(), E_ACCESSDENIED);
  qvlib::QVMediaInfo info = {};
  EXPECT_EQ(writer.GetMediaInfo(&info), E_ACCESSDENIED);
}

// The event announces the request rather than its success, so a host cannot conclude from it that
// the tray is open.
TEST(TrayStatesTest, AFailedEjectKeepsTheStateButStillTellsTheHost) {
  ScriptedWriter writer;
  RecordingCallBack callback;
  writer.m_pCallBack = &callback;
  writer.m_pTrayState = &CQVWriter::TrayCloseLoadedState::ms_instance;
  writer.Script("EjectTray", {E_FAIL});
  EXPECT_EQ(writer.OpenTray(), E_FAIL);
  EXPECT_EQ(writer.m_pTrayState->m_nId, kCloseLoaded);
  ASSERT_EQ(callback.events.size(), 1u);
  EXPECT_EQ(callback.events[0].code, qvlib::WRITER_EVENT_TRAY_OPENED);
}

// The check changes the writer's state from locked to closed, but no UnLock call goes to the back
// end. From locked and loaded, a failed check ends in closed and empty.
TEST(TrayStatesTest, TheMediaCheckUnlocksNothingButLeavesTheLockedStates) {
  for (int from : {kLockedEmpty, kLockedLoaded}) {
    for (HRESULT media : {S_OK, E_FAIL}) {
      ScriptedWriter writer;
      writer.m_pTrayState = kTrayStates[from];
      writer.Script("DoIsMediaIn", {media});
      EXPECT_EQ(writer.IsMediaIn(), media);
      EXPECT_EQ(writer.m_pTrayState->m_nId,
                media >= 0 ? kCloseLoaded : kCloseEmpty);
      EXPECT_EQ(writer.Names(), std::vector<std::string>{"DoIsMediaIn"});
    }
  }
}

// The state objects are called directly here, since the public operations always supply a writer.
// Each call goes to a state that accepts the event, so E_INVALIDARG comes from the null check and
// not from a refusal, which would be E_ACCESSDENIED.
TEST(TrayStatesTest, ActionsRefuseANullWriter) {
  const Tray& state = CQVWriter::TrayCloseLoadedState::ms_instance;
  qvlib::QVMediaInfo info = {9, 9};
  EXPECT_EQ(state.GetMediaInfo(nullptr, &info), E_INVALIDARG);
  // The structure is cleared even though there is no writer to query, unlike a refusal by the
  // state, which leaves it untouched.
  EXPECT_EQ(info.dwMediaType, 0u);
  EXPECT_EQ(info.nMediaStatus, 0);
  EXPECT_EQ(state.OpenTray(nullptr), E_INVALIDARG);
  EXPECT_EQ(state.LockTray(nullptr), E_INVALIDARG);
  EXPECT_EQ(state.IsMediaIn(nullptr), E_INVALIDARG);
  // Loading and unlocking need other states, because a closed and loaded tray accepts neither.
  EXPECT_EQ(CQVWriter::TrayOpenState::ms_instance.LoadTray(nullptr),
            E_INVALIDARG);
  EXPECT_EQ(CQVWriter::TrayLockedLoadedState::ms_instance.UnlockTray(nullptr),
            E_INVALIDARG);
}

}  // namespace
}  // namespace zztest
