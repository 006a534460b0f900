// The operation state machine, driven through the writer's public
// operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_writer.h"

namespace zztest {
namespace {

using qvlib::CQVWriter;
using Operation = CQVWriter::OperationBaseState;
using PathList = CQVWriter::PathList;

// The values index kEvents, so both must keep the same order. kOpEvents comes last and serves as
// the count.
enum OpEvent {
  kSetBurnMethod,
  kVerifyList,
  kVerify,
  kFormat,
  kBurnISOImage,
  kBurnOnTheFly,
  kBurn,
  kBuildISOImage,
  kUserCancel,
  kWaitForMedia,
  kOpEvents
};

// Per event: its back-end call and the states its action passes through
// (-1: the action does not move the writer).
struct EventRow {
  const char* name;
  // Name under which the scripted writer records the back-end call; null when the event makes
  // none.
  const char* call;
  // The state the back end sees during its call, then where the writer ends for a result >= 0 and
  // for a negative one.
  int working;
  int success;
  int failure;
};
// Looked up by OpEvent value, not by name. An enumerator added without a row here would leave a
// zeroed row with a null name, which the test's trace text cannot take.
const EventRow kEvents[kOpEvents] = {
    {"SetBurnMethod", nullptr, -1, -1, -1},
    {"VerifyList", "DoVerifyList", 14, 0, 15},
    {"Verify", "DoVerify", 14, 0, 15},
    {"Format", "DoFormat", 16, 0, 17},
    {"BurnISOImage", "DoBurnISOImage", 10, 6, 7},
    {"BurnOnTheFly", "DoBurnOnTheFly", 11, 6, 7},
    {"Burn", "DoBurn", 5, 6, 7},
    {"BuildISOImage", "DoBuildISOImage", 2, 3, 4},
    {"UserCancel", "DoUserCancel", -1, -1, -1},
    {"WaitForMedia", "WaitMedia", 18, 0, 19},
};

// A state is identified both by its shared instance, compared by address, and by its number. An
// event absent from `accepted` is expected to be refused with E_ACCESSDENIED, so leaving one out
// is itself an assertion.
struct StateRow {
  const Operation* state;
  int id;
  std::vector<OpEvent> accepted;
};
// The transition table, one row per state with its id.
const std::vector<StateRow>& States() {
  using W = CQVWriter;
  // clang-format off
  static const std::vector<StateRow> rows = {
      {&W::OperationIdleState::ms_instance, 0,
       {kSetBurnMethod, kBurnISOImage, kBurnOnTheFly, kBurn, kUserCancel, kWaitForMedia}},
      {&W::OperationBuildingISOState::ms_instance, 2, {kUserCancel}},
      {&W::OperationISOBuiltState::ms_instance, 3, {kBurnISOImage, kUserCancel}},
      {&W::OperationBuildingISOFailedState::ms_instance, 4, {kUserCancel}},
      {&W::OperationBurningState::ms_instance, 5, {kBurnOnTheFly, kBuildISOImage, kUserCancel}},
      {&W::OperationBurntState::ms_instance, 6, {kVerifyList, kVerify, kUserCancel}},
      {&W::OperationBurningFailedState::ms_instance, 7, {kUserCancel}},
      {&W::OperationBurningISOState::ms_instance, 10, {kUserCancel}},
      {&W::OperationBurningOnTheFlyState::ms_instance, 11, {kUserCancel}},
      {&W::OperationVerifyingState::ms_instance, 14, {kUserCancel}},
      {&W::OperationVerifyingFailedState::ms_instance, 15, {kUserCancel}},
      {&W::OperationFormatingState::ms_instance, 16, {kUserCancel}},
      {&W::OperationFormatingFailedState::ms_instance, 17, {kUserCancel}},
      {&W::OperationWaitingMediaState::ms_instance, 18, {kUserCancel}},
      {&W::OperationWaitingMediaFailedState::ms_instance, 19, {kUserCancel}},
  };
  // clang-format on
  return rows;
}

// Searches instead of indexing because the ids have gaps: 1, 8 and 9 are not in the table. An
// unknown id gives null, which equals no state's address and so fails the comparison in the test.
const Operation* StateById(int id) {
  for (const StateRow& row : States()) {
    if (row.id == id) return row.state;
  }
  return nullptr;
}

class OperationStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.File("image.iso"), "iso");
    image_ = dir_.WinPath("image.iso");
  }

  // Sends one event through the writer's public operation, so the current state decides whether it
  // is accepted. An event without a case answers E_UNEXPECTED, which is neither a scripted answer
  // nor a refusal and therefore fails the cell.
  HRESULT Offer(CQVWriter& writer, OpEvent event) {
    qvlib::QVMediaInfo info = {};
    switch (event) {
      case kSetBurnMethod:
        return writer.SetBurnMethod(1);
      case kVerifyList:
        return writer.VerifyList(0x1234);
      case kVerify:
        return writer.Verify(sources_, destinations_);
      case kFormat:
        return writer.Format(0x1234);
      case kBurnISOImage:
        return writer.BurnISOImage(image_.c_str(), true);
      case kBurnOnTheFly:
        return writer.BurnOnTheFly(sources_, destinations_, L"", L"VOL");
      case kBurn:
        return writer.Burn(sources_, destinations_, L"", L"VOL");
      case kBuildISOImage:
        return writer.BuildISOImage(sources_, destinations_, L"", L"VOL",
                                    image_.c_str());
      case kUserCancel:
        return writer.UserCancel();
      case kWaitForMedia:
        return writer.WaitForMedia(&info);
      default:
        break;
    }
    return E_UNEXPECTED;
  }

  // The events the public operation sends whether the state accepts or not.
  static std::vector<std::string> WrapperEvents(OpEvent event, HRESULT hr) {
    // A build sends the same two events whether it succeeds, fails or is refused; only the image
    // write adds a failure event.
    if (event == kBuildISOImage) return {"21/1", "21/4"};
    if (event == kBurnOnTheFly) return {"25/1", "25/4"};
    // A refusal is negative as well, so a BurnISOImage turned away by the state also reports 24/6
    // between begin and end.
    if (event == kBurnISOImage && hr < 0) return {"24/1", "24/6", "24/4"};
    if (event == kBurnISOImage) return {"24/1", "24/4"};
    return {};
  }

  TempDir dir_;
  std::wstring image_;
  const PathList sources_ = {L"C:\\no\\such\\file.txt"};
  const PathList destinations_ = {L"\\docs"};
};

TEST_F(OperationStatesTest, EveryCellOfTheTransitionTable) {
  // S_FALSE shows that any result >= 0 is a success and passes unchanged.
  for (HRESULT answer : {S_FALSE, static_cast<HRESULT>(0x80070015)}) {
    // Fifteen states, ten events and two answers make 300 cells. Each gets a new writer and
    // callback, so no state, call or event carries over from the cell before.
    for (const StateRow& row : States()) {
      for (int e = 0; e < kOpEvents; ++e) {
        const EventRow& event = kEvents[e];
        SCOPED_TRACE("answer " + std::to_string(answer) + ", state " +
                     std::to_string(row.id) + ", " + event.name);
        ScriptedWriter writer;
        RecordingCallBack callback;
        writer.m_pCallBack = &callback;
        // The state is set directly instead of being reached by operations, which lets failed and
        // working states be tested without a history.
        writer.m_pOperationState = row.state;
        // Differs from the 1 that Offer passes to SetBurnMethod, so both a change and the lack of
        // one can be seen.
        writer.m_nBurnMethod = 7;
        // Raised beforehand so that the check below can tell an operation that clears the request
        // from one that leaves it.
        writer.m_bAbort = 1;
        if (event.call != nullptr) writer.Script(event.call, {answer});

        HRESULT hr = Offer(writer, static_cast<OpEvent>(e));

        EXPECT_EQ(callback.Codes(), WrapperEvents(static_cast<OpEvent>(e), hr));
        // The wrappers that send events end the abort request they served.
        bool clears =
            e == kBuildISOImage || e == kBurnISOImage || e == kBurnOnTheFly;
        // Checked before the accepted and refused cases part, because the three wrappers clear the
        // request even when the state turns the event away.
        EXPECT_EQ(writer.m_bAbort, clears ? 0 : 1);
        bool accepted = false;
        for (OpEvent a : row.accepted) accepted = accepted || a == e;
        // A refusal must leave no mark: same state object, no back-end call, same burn method.
        if (!accepted) {
          EXPECT_EQ(hr, E_ACCESSDENIED);
          EXPECT_EQ(writer.m_pOperationState, row.state);
          EXPECT_TRUE(writer.calls.empty());
          EXPECT_EQ(writer.m_nBurnMethod, 7);
          continue;
        }
        // There is no back-end call whose answer could be passed on, so the result is S_OK for
        // both scripted answers and the state stays put.
        if (e == kSetBurnMethod) {
          EXPECT_EQ(hr, S_OK);
          EXPECT_EQ(writer.m_nBurnMethod, 1);
          EXPECT_EQ(writer.m_pOperationState, row.state);
          continue;
        }
        EXPECT_EQ(hr, answer);
        ASSERT_EQ(writer.Names(), std::vector<std::string>{event.call});
        // The working state must be entered before the back end is called. Burn offered in state 0
        // is seen as 5, then ends in 6 for S_FALSE or in 7 for 0x80070015. UserCancel has -1 and
        // is seen in the row's own state.
        EXPECT_EQ(writer.calls[0].operation_state,
                  event.working < 0 ? row.id : event.working);
        int expected = event.working < 0 ? row.id
                       : answer >= 0     ? event.success
                                         : event.failure;
        EXPECT_EQ(writer.m_pOperationState, StateById(expected));
        EXPECT_EQ(writer.m_pOperationState->m_nId, expected);
        EXPECT_EQ(writer.m_nBurnMethod, 7);
      }
    }
  }
}

TEST_F(OperationStatesTest, ArgumentsReachTheBackEndUnchanged) {
  ScriptedWriter writer;
  PathList sources = {L"C:\\a.txt", L"C:\\b.txt"};
  PathList destinations = {L"\\x", L"\\y\\z"};
  // The order follows the transition table: Burn goes from 0 to 6, Verify needs 6 and returns to
  // 0, and BurnISOImage is accepted in 0 again.
  ASSERT_EQ(writer.Burn(sources, destinations, L"C:\\boot.img", L"DISC"), S_OK);
  ASSERT_EQ(writer.Verify(sources, destinations), S_OK);
  ASSERT_EQ(writer.BurnISOImage(image_.c_str(), false), S_OK);
  // A build is accepted only in state 5, which a caller outside a running Burn never finds, so it
  // is set by hand.
  writer.m_pOperationState = &CQVWriter::OperationBurningState::ms_instance;
  ASSERT_EQ(writer.BuildISOImage(sources, destinations, L"C:\\boot.img",
                                 L"DISC", L"C:\\i.iso"),
            S_OK);

  ASSERT_EQ(writer.Names(),
            (std::vector<std::string>{"DoBurn", "DoVerify", "DoBurnISOImage",
                                      "DoBuildISOImage"}));
  EXPECT_EQ(writer.calls[0].sources, sources);
  EXPECT_EQ(writer.calls[0].destinations, destinations);
  EXPECT_EQ(writer.calls[0].text, L"C:\\boot.img");
  EXPECT_EQ(writer.calls[0].volume, L"DISC");
  EXPECT_EQ(writer.calls[1].destinations, destinations);
  EXPECT_EQ(writer.calls[2].text, image_);
  EXPECT_FALSE(writer.calls[2].close_disc);
  // The scripted writer joins the boot image and the target image with a bar in its one text
  // field.
  EXPECT_EQ(writer.calls[3].text, L"C:\\boot.img|C:\\i.iso");
  EXPECT_EQ(writer.calls[3].volume, L"DISC");

  // VerifyList also needs state 6. A new writer keeps its call at index 0.
  ScriptedWriter burnt;
  burnt.m_pOperationState = &CQVWriter::OperationBurntState::ms_instance;
  ASSERT_EQ(burnt.VerifyList(0x5A5A), S_OK);
  EXPECT_EQ(burnt.calls.at(0).argument, 0x5A5A);
}

// The burn job runs inside Burn and starts its inner steps from there: they
// must see OperationBurningState, then OperationISOBuiltState, and the job's
// own result decides the final state over whatever they left.
TEST_F(OperationStatesTest,
       TheBurnJobsInnerStepsAreAcceptedAndItsResultDecides) {
  // The inner steps go the same way in both rounds; only the result of the job differs.
  for (HRESULT job : {S_OK, E_FAIL}) {
    ScriptedWriter writer;
    RecordingCallBack callback;
    writer.m_pCallBack = &callback;
    std::vector<HRESULT> inner;
    writer.Hook("DoBurn", [&] {
      // Accepted in state 5, entered by Burn before the hook runs. The build passes through 2 and
      // ends in 3, the state the image write below needs.
      inner.push_back(writer.BuildISOImage(sources_, destinations_, L"", L"V",
                                           image_.c_str()));
      // Goes from 3 through 10 to 6, and state 6 accepts neither of the two calls that follow.
      inner.push_back(writer.BurnISOImage(image_.c_str(), true));
      // The image is written; neither a second build nor a second write is.
      inner.push_back(writer.BuildISOImage(sources_, destinations_, L"", L"V",
                                           image_.c_str()));
      inner.push_back(writer.BurnISOImage(image_.c_str(), true));
      return job;
    });
    writer.Script("DoBurnISOImage", {S_OK});
    EXPECT_EQ(writer.Burn(sources_, destinations_, L"", L"V"), job);
    EXPECT_EQ(inner, (std::vector<HRESULT>{S_OK, S_OK, E_ACCESSDENIED,
                                           E_ACCESSDENIED}));
    EXPECT_EQ(writer.Names(),
              (std::vector<std::string>{"DoBurn", "DoBuildISOImage",
                                        "DoBurnISOImage"}));
    EXPECT_EQ(writer.calls[1].operation_state, 2);
    EXPECT_EQ(writer.calls[2].operation_state, 10);
    // The inner write left 6 in both rounds, so the 7 after E_FAIL shows that Burn sets the final
    // state after the job returns.
    EXPECT_EQ(writer.m_pOperationState->m_nId, job >= 0 ? 6 : 7);
    // The refused steps send their events too: the second 21/1, 21/4 pair and the closing 24/1,
    // 24/6, 24/4 come from calls that never reached the back end.
    EXPECT_EQ(callback.Codes(),
              (std::vector<std::string>{"21/1", "21/4", "24/1", "24/4", "21/1",
                                        "21/4", "24/1", "24/6", "24/4"}));
  }
}

TEST_F(OperationStatesTest, AFinishedBurnRefusesASecondOneUntilVerified) {
  ScriptedWriter writer;
  ASSERT_EQ(writer.Burn(sources_, destinations_, L"", L"V"), S_OK);
  ASSERT_EQ(writer.m_pOperationState->m_nId, 6);
  EXPECT_EQ(writer.Burn(sources_, destinations_, L"", L"V"), E_ACCESSDENIED);
  EXPECT_EQ(writer.SetBurnMethod(1), E_ACCESSDENIED);
  // Still the initial value, so the refused call stored nothing.
  EXPECT_EQ(writer.m_nBurnMethod, 0);
  // Verification is the way back from 6 to 0, where a burn is accepted again.
  ASSERT_EQ(writer.Verify(sources_, destinations_), S_OK);
  EXPECT_EQ(writer.m_pOperationState->m_nId, 0);
  EXPECT_EQ(writer.Burn(sources_, destinations_, L"", L"V"), S_OK);
}

// A writer without a back end of its own: what the base answers.
class BareWriter : public CQVWriter {};

TEST_F(OperationStatesTest, TheBaseAnswersForMissingBackEndOperations) {
  BareWriter writer;
  qvlib::QVMediaInfo info = {};
  EXPECT_EQ(writer.SupportsBurnOnTheFly(), E_NOTIMPL);
  EXPECT_EQ(writer.DoVerifyList(0), E_NOTIMPL);
  EXPECT_EQ(writer.DoFormat(0), E_NOTIMPL);
  EXPECT_EQ(writer.DoGetMediaInfo(&info), E_NOTIMPL);
  EXPECT_EQ(writer.EjectTray(), E_NOTIMPL);
  EXPECT_EQ(writer.CloseTray(), E_NOTIMPL);
  EXPECT_EQ(writer.Lock(), E_NOTIMPL);
  EXPECT_EQ(writer.UnLock(), E_NOTIMPL);
  // The one exception: cancelling succeeds by default, so a back end with nothing to interrupt
  // need not override it.
  EXPECT_EQ(writer.DoUserCancel(), S_OK);
  EXPECT_EQ(writer.DoBurnISOImage(L"x", true), E_NOTIMPL);
  EXPECT_EQ(writer.DoBurnOnTheFly({}, {}, L"", L""), E_NOTIMPL);

  // VerifyList is accepted after a burn, and then always fails.
  writer.m_pOperationState = &CQVWriter::OperationBurntState::ms_instance;
  // E_NOTIMPL is negative, so it counts as a failed verification and the writer ends in 15 instead
  // of 0.
  EXPECT_EQ(writer.VerifyList(0), E_NOTIMPL);
  EXPECT_EQ(writer.m_pOperationState->m_nId, 15);
}

// Calls the actions on the state object itself, since a public operation always has a writer. Idle
// accepts all four events, so E_INVALIDARG comes from the null pointer and not from a refusal,
// which would be E_ACCESSDENIED.
TEST_F(OperationStatesTest, ActionsRefuseANullWriter) {
  const Operation& idle = CQVWriter::OperationIdleState::ms_instance;
  qvlib::QVMediaInfo info = {};
  EXPECT_EQ(idle.SetBurnMethod(nullptr, 1), E_INVALIDARG);
  EXPECT_EQ(idle.Burn(nullptr, sources_, destinations_, L"", L""),
            E_INVALIDARG);
  EXPECT_EQ(idle.UserCancel(nullptr), E_INVALIDARG);
  EXPECT_EQ(idle.WaitForMedia(nullptr, &info), E_INVALIDARG);
}

}  // namespace
}  // namespace zztest
