// The writer's operation states: the shared instances, the refusals of the
// base, the events each state accepts and the actions they run.
#include <zarazod/qvwriter.h>

namespace qvlib {

using Operation = CQVWriter::OperationBaseState;
using PathList = CQVWriter::PathList;

// Constant-initialized while the module loads, before any writer exists.
#define QV_DEFINE_OPERATION_STATE(Name) \
  const CQVWriter::Name CQVWriter::Name::ms_instance;
// The objects are const and shared between writers, so anything that differs from one writer to
// another has to live in the CQVWriter passed to each call. A change of state is a change of that
// writer's m_pOperationState pointer.
QV_DEFINE_OPERATION_STATE(OperationIdleState)
QV_DEFINE_OPERATION_STATE(OperationBuildingISOState)
QV_DEFINE_OPERATION_STATE(OperationISOBuiltState)
QV_DEFINE_OPERATION_STATE(OperationBuildingISOFailedState)
QV_DEFINE_OPERATION_STATE(OperationBurningState)
QV_DEFINE_OPERATION_STATE(OperationBurntState)
QV_DEFINE_OPERATION_STATE(OperationBurningFailedState)
QV_DEFINE_OPERATION_STATE(OperationBurningISOState)
QV_DEFINE_OPERATION_STATE(OperationBurningOnTheFlyState)
QV_DEFINE_OPERATION_STATE(OperationVerifyingState)
QV_DEFINE_OPERATION_STATE(OperationVerifyingFailedState)
QV_DEFINE_OPERATION_STATE(OperationFormatingState)
QV_DEFINE_OPERATION_STATE(OperationFormatingFailedState)
QV_DEFINE_OPERATION_STATE(OperationWaitingMediaState)
QV_DEFINE_OPERATION_STATE(OperationWaitingMediaFailedState)
#undef QV_DEFINE_OPERATION_STATE

namespace {

// The working state is set before the back-end call, so that what the call
// starts itself (the burn job's inner steps) is offered to it; the outcome
// then overrides whatever those steps left.
template <typename Call>
HRESULT Run(CQVWriter* writer, const Operation& working,
            const Operation& success, const Operation& failure, Call call) {
  // The callers' lambdas dereference the writer without a check of their own, so this test has to
  // come before call(); a null writer gets E_INVALIDARG and no state changes.
  if (writer == NULL) return E_INVALIDARG;
  writer->m_pOperationState = &working;
  HRESULT hr = call();
  // A result of 0 or more counts as success, so S_FALSE (1) also leads to the success state;
  // E_ABORT is negative, so a call that returns it ends in the failure state. The caller gets hr
  // unchanged.
  writer->m_pOperationState = hr >= 0 ? &success : &failure;
  return hr;
}

}  // namespace

Operation::~OperationBaseState() {}

// The refusals do not use the writer, so they change no state, and a null writer gets
// E_ACCESSDENIED here, not E_INVALIDARG. A state accepts an event only by overriding it; an event
// added to the base without an override is refused in every state.
HRESULT Operation::SetBurnMethod(CQVWriter*, int) const {
  return E_ACCESSDENIED;
}
HRESULT Operation::VerifyList(CQVWriter*, LONG_PTR) const {
  return E_ACCESSDENIED;
}
HRESULT Operation::Verify(CQVWriter*, const PathList&, const PathList&) const {
  return E_ACCESSDENIED;
}
HRESULT Operation::Format(CQVWriter*, LONG_PTR) const { return E_ACCESSDENIED; }
HRESULT Operation::BurnISOImage(CQVWriter*, const wchar_t*, bool) const {
  return E_ACCESSDENIED;
}
HRESULT Operation::BurnOnTheFly(CQVWriter*, const PathList&, const PathList&,
                                const wchar_t*, const wchar_t*) const {
  return E_ACCESSDENIED;
}
HRESULT Operation::Burn(CQVWriter*, const PathList&, const PathList&,
                        const wchar_t*, const wchar_t*) const {
  return E_ACCESSDENIED;
}
HRESULT Operation::BuildISOImage(CQVWriter*, const PathList&, const PathList&,
                                 const wchar_t*, const wchar_t*,
                                 const wchar_t*) const {
  return E_ACCESSDENIED;
}
// The states instantiated above all override this through QV_ACCEPT_USER_CANCEL below; a new state
// that does not would fall back to this refusal and could not be cancelled.
HRESULT Operation::UserCancel(CQVWriter*) const { return E_ACCESSDENIED; }
HRESULT Operation::WaitForMedia(CQVWriter*, QVMediaInfo*) const {
  return E_ACCESSDENIED;
}

// Sets a field and leaves the state alone, so it does not go through Run and needs its own null
// test. The value is stored as given; keeping it in range is up to the caller.
HRESULT Operation::ExecSetBurnMethod(CQVWriter* writer, int method) const {
  if (writer == NULL) return E_INVALIDARG;
  writer->m_nBurnMethod = method;
  return S_OK;
}

// A good verification ends in Idle rather than back in Burnt. Idle accepts neither VerifyList nor
// Verify, so a second request gets E_ACCESSDENIED until another burn has reached Burnt.
HRESULT Operation::ExecVerifyList(CQVWriter* writer, LONG_PTR argument) const {
  return Run(writer, CQVWriter::OperationVerifyingState::ms_instance,
             CQVWriter::OperationIdleState::ms_instance,
             CQVWriter::OperationVerifyingFailedState::ms_instance,
             [&] { return writer->DoVerifyList(argument); });
}

HRESULT Operation::ExecVerify(CQVWriter* writer, const PathList& sources,
                              const PathList& destinations) const {
  return Run(writer, CQVWriter::OperationVerifyingState::ms_instance,
             CQVWriter::OperationIdleState::ms_instance,
             CQVWriter::OperationVerifyingFailedState::ms_instance,
             [&] { return writer->DoVerify(sources, destinations); });
}

HRESULT Operation::ExecFormat(CQVWriter* writer, LONG_PTR argument) const {
  return Run(writer, CQVWriter::OperationFormatingState::ms_instance,
             CQVWriter::OperationIdleState::ms_instance,
             CQVWriter::OperationFormatingFailedState::ms_instance,
             [&] { return writer->DoFormat(argument); });
}

// Success stops at ISOBuilt rather than Idle: that state accepts BurnISOImage, the step that
// writes an image, and refuses to start another kind of burn in between.
HRESULT Operation::ExecBuildISOImage(CQVWriter* writer, const PathList& sources,
                                     const PathList& destinations,
                                     const wchar_t* bootImage,
                                     const wchar_t* volumeName,
                                     const wchar_t* isoPath) const {
  return Run(writer, CQVWriter::OperationBuildingISOState::ms_instance,
             CQVWriter::OperationISOBuiltState::ms_instance,
             CQVWriter::OperationBuildingISOFailedState::ms_instance, [&] {
               return writer->DoBuildISOImage(sources, destinations, bootImage,
                                              volumeName, isoPath);
             });
}

// Serves both an image burnt straight from Idle and the burning step that follows a build, from
// ISOBuilt. Either way success ends in Burnt, the one state here that accepts VerifyList and
// Verify.
HRESULT Operation::ExecBurnISOImage(CQVWriter* writer, const wchar_t* path,
                                    bool closeDisc) const {
  return Run(writer, CQVWriter::OperationBurningISOState::ms_instance,
             CQVWriter::OperationBurntState::ms_instance,
             CQVWriter::OperationBurningFailedState::ms_instance,
             [&] { return writer->DoBurnISOImage(path, closeDisc); });
}

// Runs from Idle as a whole burn, or from Burning as an inner step of ExecBurn. In the second case
// the pointer goes Burning, BurningOnTheFly, Burnt, and the outer Run then sets Burnt again, or
// BurningFailed if DoBurn still returns a failure.
HRESULT Operation::ExecBurnOnTheFly(CQVWriter* writer, const PathList& sources,
                                    const PathList& destinations,
                                    const wchar_t* bootImage,
                                    const wchar_t* volumeName) const {
  return Run(writer, CQVWriter::OperationBurningOnTheFlyState::ms_instance,
             CQVWriter::OperationBurntState::ms_instance,
             CQVWriter::OperationBurningFailedState::ms_instance, [&] {
               return writer->DoBurnOnTheFly(sources, destinations, bootImage,
                                             volumeName);
             });
}

// DoBurn runs with the state at Burning, which accepts both BurnOnTheFly and BuildISOImage. By way
// of an image the pointer goes Burning, BuildingISO, ISOBuilt, BurningISO, Burnt. If the build
// fails it stops at BuildingISOFailed, and once DoBurn returns that failure the outer Run replaces
// it with BurningFailed. Whatever the inner steps were, this method leaves the writer in Burnt or
// BurningFailed.
HRESULT Operation::ExecBurn(CQVWriter* writer, const PathList& sources,
                            const PathList& destinations,
                            const wchar_t* bootImage,
                            const wchar_t* volumeName) const {
  return Run(writer, CQVWriter::OperationBurningState::ms_instance,
             CQVWriter::OperationBurntState::ms_instance,
             CQVWriter::OperationBurningFailedState::ms_instance, [&] {
               return writer->DoBurn(sources, destinations, bootImage,
                                     volumeName);
             });
}

// Kept out of Run because a cancel can arrive while another call is still inside Run: writing the
// pointer here would overwrite that operation's working state. The running operation sets its own
// end state when its back-end call returns.
HRESULT Operation::ExecUserCancel(CQVWriter* writer) const {
  if (writer == NULL) return E_INVALIDARG;
  return writer->DoUserCancel();
}

// WaitMedia returns a negative result both when CheckAbort reports an abort and when the media
// query fails, so either leads to WaitingMediaFailed. Success returns to Idle, where a burn can
// follow.
HRESULT Operation::ExecWaitForMedia(CQVWriter* writer,
                                    QVMediaInfo* info) const {
  return Run(writer, CQVWriter::OperationWaitingMediaState::ms_instance,
             CQVWriter::OperationIdleState::ms_instance,
             CQVWriter::OperationWaitingMediaFailedState::ms_instance,
             [&] { return writer->WaitMedia(info); });
}

// Accepted events: each runs its action with the arguments unchanged.

HRESULT CQVWriter::OperationIdleState::SetBurnMethod(CQVWriter* writer,
                                                     int method) const {
  return ExecSetBurnMethod(writer, method);
}
HRESULT CQVWriter::OperationIdleState::BurnISOImage(CQVWriter* writer,
                                                    const wchar_t* path,
                                                    bool closeDisc) const {
  return ExecBurnISOImage(writer, path, closeDisc);
}
HRESULT CQVWriter::OperationIdleState::BurnOnTheFly(
    CQVWriter* writer, const PathList& sources, const PathList& destinations,
    const wchar_t* bootImage, const wchar_t* volumeName) const {
  return ExecBurnOnTheFly(writer, sources, destinations, bootImage, volumeName);
}
HRESULT CQVWriter::OperationIdleState::Burn(CQVWriter* writer,
                                            const PathList& sources,
                                            const PathList& destinations,
                                            const wchar_t* bootImage,
                                            const wchar_t* volumeName) const {
  return ExecBurn(writer, sources, destinations, bootImage, volumeName);
}
HRESULT CQVWriter::OperationIdleState::WaitForMedia(CQVWriter* writer,
                                                    QVMediaInfo* info) const {
  return ExecWaitForMedia(writer, info);
}

HRESULT CQVWriter::OperationISOBuiltState::BurnISOImage(CQVWriter* writer,
                                                        const wchar_t* path,
                                                        bool closeDisc) const {
  return ExecBurnISOImage(writer, path, closeDisc);
}

HRESULT CQVWriter::OperationBurningState::BurnOnTheFly(
    CQVWriter* writer, const PathList& sources, const PathList& destinations,
    const wchar_t* bootImage, const wchar_t* volumeName) const {
  return ExecBurnOnTheFly(writer, sources, destinations, bootImage, volumeName);
}
// Burning is the only state that accepts BuildISOImage, so an image is built as a step of a burn;
// the same request in Idle gets E_ACCESSDENIED from the base.
HRESULT CQVWriter::OperationBurningState::BuildISOImage(
    CQVWriter* writer, const PathList& sources, const PathList& destinations,
    const wchar_t* bootImage, const wchar_t* volumeName,
    const wchar_t* isoPath) const {
  return ExecBuildISOImage(writer, sources, destinations, bootImage, volumeName,
                           isoPath);
}

// Burnt accepts verification but no new burn: BurnISOImage, BurnOnTheFly and Burn are refused
// until the state is Idle again, which a successful verification brings about.
HRESULT CQVWriter::OperationBurntState::VerifyList(CQVWriter* writer,
                                                   LONG_PTR argument) const {
  return ExecVerifyList(writer, argument);
}
HRESULT CQVWriter::OperationBurntState::Verify(
    CQVWriter* writer, const PathList& sources,
    const PathList& destinations) const {
  return ExecVerify(writer, sources, destinations);
}

// A cancellation request is accepted whatever runs, and never moves the
// writer: it only asks the back end to stop its write.
#define QV_ACCEPT_USER_CANCEL(Name)                              \
  HRESULT CQVWriter::Name::UserCancel(CQVWriter* writer) const { \
    return ExecUserCancel(writer);                               \
  }
QV_ACCEPT_USER_CANCEL(OperationIdleState)
QV_ACCEPT_USER_CANCEL(OperationBuildingISOState)
QV_ACCEPT_USER_CANCEL(OperationISOBuiltState)
QV_ACCEPT_USER_CANCEL(OperationBuildingISOFailedState)
QV_ACCEPT_USER_CANCEL(OperationBurningState)
QV_ACCEPT_USER_CANCEL(OperationBurntState)
QV_ACCEPT_USER_CANCEL(OperationBurningFailedState)
QV_ACCEPT_USER_CANCEL(OperationBurningISOState)
QV_ACCEPT_USER_CANCEL(OperationBurningOnTheFlyState)
QV_ACCEPT_USER_CANCEL(OperationVerifyingState)
QV_ACCEPT_USER_CANCEL(OperationVerifyingFailedState)
QV_ACCEPT_USER_CANCEL(OperationFormatingState)
QV_ACCEPT_USER_CANCEL(OperationFormatingFailedState)
QV_ACCEPT_USER_CANCEL(OperationWaitingMediaState)
QV_ACCEPT_USER_CANCEL(OperationWaitingMediaFailedState)
#undef QV_ACCEPT_USER_CANCEL

}  // namespace qvlib
