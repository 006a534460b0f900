// The writer's tray and operation states. Part of <zarazod/qvwriter.h>;
// include that header instead.
//
// Each state class has exactly one instance (its ms_instance), made when the
// module loads and shared by every writer of the process; the instances
// never change. A state refuses every event it does not accept with
// E_ACCESSDENIED and does nothing else: no log line, no event, no state
// change. An accepted event runs the matching action of its base, which is
// implemented once there. The ids (m_nId) are part of the contract with
// hosts, which compare them with the names of qvwriterstateids.h.
#ifndef ZARAZOD_QVWRITERSTATES_H_
#define ZARAZOD_QVWRITERSTATES_H_

#ifndef ZARAZOD_QVWRITER_H_
#error "include <zarazod/qvwriter.h>, not <zarazod/qvwriterstates.h>"
#endif

namespace qvlib {

// Tray states. Every action answers E_INVALIDARG for a null writer. A failed
// back-end call leaves the tray state as it was.
class CQVWriter::TrayBaseState {
 public:
  TrayBaseState(const TrayBaseState&) = delete;
  TrayBaseState& operator=(const TrayBaseState&) = delete;
  virtual ~TrayBaseState();

  // Events, offered by the writer's tray operations.
  virtual HRESULT GetMediaInfo(CQVWriter* writer, QVMediaInfo* info) const;
  virtual HRESULT OpenTray(CQVWriter* writer) const;
  virtual HRESULT LoadTray(CQVWriter* writer) const;
  virtual HRESULT LockTray(CQVWriter* writer) const;
  virtual HRESULT UnlockTray(CQVWriter* writer) const;
  virtual HRESULT IsMediaIn(CQVWriter* writer) const;

  // The back end's DoGetMediaInfo; on failure both fields of *info are 0
  // (also for a null writer). No state change.
  virtual HRESULT ExecGetMediaInfo(CQVWriter* writer,
                                   QVMediaInfo* info) const final;
  // EjectTray; on success TrayOpenState and S_OK.
  virtual HRESULT ExecOpenTray(CQVWriter* writer) const final;
  // CloseTray; on success TrayCloseEmptyState, or TrayCloseLoadedState when
  // the media check then succeeds. Answers the media check's result.
  virtual HRESULT ExecLoadTray(CQVWriter* writer) const final;
  // Lock; on success TrayLockedEmptyState or, with a medium,
  // TrayLockedLoadedState. Answers Lock's result.
  virtual HRESULT ExecLockTray(CQVWriter* writer) const final;
  // UnLock; on success TrayCloseEmptyState or, with a medium,
  // TrayCloseLoadedState. Answers UnLock's result.
  virtual HRESULT ExecUnlockTray(CQVWriter* writer) const final;
  // The media check; TrayCloseLoadedState or TrayCloseEmptyState by its
  // result, from any state (a locked one included). Answers that result.
  virtual HRESULT ExecIsMediaIn(CQVWriter* writer) const final;

  const LONG m_nId;

 protected:
  constexpr explicit TrayBaseState(LONG id) : m_nId(id) {}
};

// A new writer: nothing known yet. Accepts OpenTray (-> open), LoadTray and
// IsMediaIn (-> closed, loaded or empty).
class CQVWriter::TrayUnknownState final : public CQVWriter::TrayBaseState {
 public:
  static const TrayUnknownState ms_instance;

  HRESULT OpenTray(CQVWriter* writer) const override;
  HRESULT LoadTray(CQVWriter* writer) const override;
  HRESULT IsMediaIn(CQVWriter* writer) const override;

 private:
  constexpr TrayUnknownState() : TrayBaseState(QV_TRAY_UNKNOWN) {}
};

// The tray is out. Accepts LoadTray and IsMediaIn (-> closed, loaded or empty).
class CQVWriter::TrayOpenState final : public CQVWriter::TrayBaseState {
 public:
  static const TrayOpenState ms_instance;

  HRESULT LoadTray(CQVWriter* writer) const override;
  HRESULT IsMediaIn(CQVWriter* writer) const override;

 private:
  constexpr TrayOpenState() : TrayBaseState(QV_TRAY_OPEN) {}
};

// Closed, no medium. Accepts OpenTray (-> open) and IsMediaIn (-> closed,
// loaded or empty).
class CQVWriter::TrayCloseEmptyState final : public CQVWriter::TrayBaseState {
 public:
  static const TrayCloseEmptyState ms_instance;

  HRESULT OpenTray(CQVWriter* writer) const override;
  HRESULT IsMediaIn(CQVWriter* writer) const override;

 private:
  constexpr TrayCloseEmptyState() : TrayBaseState(QV_TRAY_CLOSED_EMPTY) {}
};

// Closed with a medium. Accepts GetMediaInfo (stays), OpenTray (-> open),
// LockTray (-> locked, loaded or empty), IsMediaIn (-> closed, loaded or
// empty).
class CQVWriter::TrayCloseLoadedState final : public CQVWriter::TrayBaseState {
 public:
  static const TrayCloseLoadedState ms_instance;

  HRESULT GetMediaInfo(CQVWriter* writer, QVMediaInfo* info) const override;
  HRESULT OpenTray(CQVWriter* writer) const override;
  HRESULT LockTray(CQVWriter* writer) const override;
  HRESULT IsMediaIn(CQVWriter* writer) const override;

 private:
  constexpr TrayCloseLoadedState() : TrayBaseState(QV_TRAY_CLOSED_LOADED) {}
};

// Locked, no medium. Accepts UnlockTray and IsMediaIn (-> closed, loaded or
// empty).
class CQVWriter::TrayLockedEmptyState final : public CQVWriter::TrayBaseState {
 public:
  static const TrayLockedEmptyState ms_instance;

  HRESULT UnlockTray(CQVWriter* writer) const override;
  HRESULT IsMediaIn(CQVWriter* writer) const override;

 private:
  constexpr TrayLockedEmptyState() : TrayBaseState(QV_TRAY_LOCKED_EMPTY) {}
};

// Locked with a medium. Accepts GetMediaInfo (stays), UnlockTray and IsMediaIn
// (-> closed, loaded or empty).
class CQVWriter::TrayLockedLoadedState final : public CQVWriter::TrayBaseState {
 public:
  static const TrayLockedLoadedState ms_instance;

  HRESULT GetMediaInfo(CQVWriter* writer, QVMediaInfo* info) const override;
  HRESULT UnlockTray(CQVWriter* writer) const override;
  HRESULT IsMediaIn(CQVWriter* writer) const override;

 private:
  constexpr TrayLockedLoadedState() : TrayBaseState(QV_TRAY_LOCKED_LOADED) {}
};

// Operation states. Each action that runs a back-end operation first moves
// to its working state, so that operations started from inside the call
// see it (the burn job's inner steps), then to its success state for a
// result >= 0 or its failure state for a negative one, and answers the
// result unchanged.
class CQVWriter::OperationBaseState {
 public:
  OperationBaseState(const OperationBaseState&) = delete;
  OperationBaseState& operator=(const OperationBaseState&) = delete;
  virtual ~OperationBaseState();

  // Events, offered by the writer's operations.
  virtual HRESULT SetBurnMethod(CQVWriter* writer, int method) const;
  virtual HRESULT VerifyList(CQVWriter* writer, LONG_PTR argument) const;
  virtual HRESULT Verify(CQVWriter* writer, const PathList& sources,
                         const PathList& destinations) const;
  virtual HRESULT Format(CQVWriter* writer, LONG_PTR argument) const;
  virtual HRESULT BurnISOImage(CQVWriter* writer, const wchar_t* path,
                               bool closeDisc) const;
  virtual HRESULT BurnOnTheFly(CQVWriter* writer, const PathList& sources,
                               const PathList& destinations,
                               const wchar_t* bootImage,
                               const wchar_t* volumeName) const;
  virtual HRESULT Burn(CQVWriter* writer, const PathList& sources,
                       const PathList& destinations, const wchar_t* bootImage,
                       const wchar_t* volumeName) const;
  virtual HRESULT BuildISOImage(CQVWriter* writer, const PathList& sources,
                                const PathList& destinations,
                                const wchar_t* bootImage,
                                const wchar_t* volumeName,
                                const wchar_t* isoPath) const;
  virtual HRESULT UserCancel(CQVWriter* writer) const;
  virtual HRESULT WaitForMedia(CQVWriter* writer, QVMediaInfo* info) const;

  // Actions (in this slot order, which differs from the events': building
  // an image comes before the three burns).
  // Stores `method` in m_nBurnMethod; S_OK, no move.
  virtual HRESULT ExecSetBurnMethod(CQVWriter* writer, int method) const final;
  // OperationVerifyingState; DoVerifyList; OperationIdleState or
  // OperationVerifyingFailedState.
  virtual HRESULT ExecVerifyList(CQVWriter* writer,
                                 LONG_PTR argument) const final;
  // OperationVerifyingState; DoVerify; OperationIdleState or
  // OperationVerifyingFailedState.
  virtual HRESULT ExecVerify(CQVWriter* writer, const PathList& sources,
                             const PathList& destinations) const final;
  // OperationFormatingState; DoFormat; OperationIdleState or
  // OperationFormatingFailedState.
  virtual HRESULT ExecFormat(CQVWriter* writer, LONG_PTR argument) const final;
  // OperationBuildingISOState; DoBuildISOImage; OperationISOBuiltState or
  // OperationBuildingISOFailedState.
  virtual HRESULT ExecBuildISOImage(CQVWriter* writer, const PathList& sources,
                                    const PathList& destinations,
                                    const wchar_t* bootImage,
                                    const wchar_t* volumeName,
                                    const wchar_t* isoPath) const final;
  // OperationBurningISOState; DoBurnISOImage; OperationBurntState or
  // OperationBurningFailedState.
  virtual HRESULT ExecBurnISOImage(CQVWriter* writer, const wchar_t* path,
                                   bool closeDisc) const final;
  // OperationBurningOnTheFlyState; DoBurnOnTheFly; OperationBurntState or
  // OperationBurningFailedState.
  virtual HRESULT ExecBurnOnTheFly(CQVWriter* writer, const PathList& sources,
                                   const PathList& destinations,
                                   const wchar_t* bootImage,
                                   const wchar_t* volumeName) const final;
  // OperationBurningState; DoBurn; OperationBurntState or
  // OperationBurningFailedState, over whatever the inner steps left.
  virtual HRESULT ExecBurn(CQVWriter* writer, const PathList& sources,
                           const PathList& destinations,
                           const wchar_t* bootImage,
                           const wchar_t* volumeName) const final;
  // DoUserCancel's result; no move.
  virtual HRESULT ExecUserCancel(CQVWriter* writer) const final;
  // OperationWaitingMediaState; WaitMedia; OperationIdleState or
  // OperationWaitingMediaFailedState.
  virtual HRESULT ExecWaitForMedia(CQVWriter* writer,
                                   QVMediaInfo* info) const final;

  const LONG m_nId;

 protected:
  constexpr explicit OperationBaseState(LONG id) : m_nId(id) {}
};

// Nothing running. Accepts SetBurnMethod and UserCancel (stay); BurnISOImage,
// BurnOnTheFly and Burn (-> burnt or burning failed); WaitForMedia (-> idle or
// waiting for media failed).
class CQVWriter::OperationIdleState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationIdleState ms_instance;

  HRESULT SetBurnMethod(CQVWriter* writer, int method) const override;
  HRESULT BurnISOImage(CQVWriter* writer, const wchar_t* path,
                       bool closeDisc) const override;
  HRESULT BurnOnTheFly(CQVWriter* writer, const PathList& sources,
                       const PathList& destinations, const wchar_t* bootImage,
                       const wchar_t* volumeName) const override;
  HRESULT Burn(CQVWriter* writer, const PathList& sources,
               const PathList& destinations, const wchar_t* bootImage,
               const wchar_t* volumeName) const override;
  HRESULT UserCancel(CQVWriter* writer) const override;
  HRESULT WaitForMedia(CQVWriter* writer, QVMediaInfo* info) const override;

 private:
  constexpr OperationIdleState() : OperationBaseState(QV_OPERATION_IDLE) {}
};

// Building an image file. Accepts UserCancel only (stays).
class CQVWriter::OperationBuildingISOState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationBuildingISOState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationBuildingISOState() : OperationBaseState(QV_OPERATION_BUILDING_ISO) {}
};

// The burn job's image file is built. Accepts BurnISOImage (-> burnt or burning
// failed) and UserCancel (stays).
class CQVWriter::OperationISOBuiltState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationISOBuiltState ms_instance;

  HRESULT BurnISOImage(CQVWriter* writer, const wchar_t* path,
                       bool closeDisc) const override;
  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationISOBuiltState() : OperationBaseState(QV_OPERATION_ISO_BUILT) {}
};

// Building the image failed. Accepts UserCancel only (stays); nothing leads
// out.
class CQVWriter::OperationBuildingISOFailedState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationBuildingISOFailedState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationBuildingISOFailedState() : OperationBaseState(QV_OPERATION_BUILDING_ISO_FAILED) {}
};

// The burn job runs. Accepts its inner steps BurnOnTheFly (-> burnt or burning
// failed) and BuildISOImage (-> image built or building failed), and UserCancel
// (stays).
class CQVWriter::OperationBurningState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationBurningState ms_instance;

  HRESULT BurnOnTheFly(CQVWriter* writer, const PathList& sources,
                       const PathList& destinations, const wchar_t* bootImage,
                       const wchar_t* volumeName) const override;
  HRESULT BuildISOImage(CQVWriter* writer, const PathList& sources,
                        const PathList& destinations, const wchar_t* bootImage,
                        const wchar_t* volumeName,
                        const wchar_t* isoPath) const override;
  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationBurningState() : OperationBaseState(QV_OPERATION_BURNING) {}
};

// A burn succeeded. Accepts VerifyList and Verify (-> idle or verifying failed)
// and UserCancel (stays); only a verification leads out.
class CQVWriter::OperationBurntState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationBurntState ms_instance;

  HRESULT VerifyList(CQVWriter* writer, LONG_PTR argument) const override;
  HRESULT Verify(CQVWriter* writer, const PathList& sources,
                 const PathList& destinations) const override;
  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationBurntState() : OperationBaseState(QV_OPERATION_BURNT) {}
};

// A burn failed. Accepts UserCancel only (stays); nothing leads out.
class CQVWriter::OperationBurningFailedState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationBurningFailedState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationBurningFailedState() : OperationBaseState(QV_OPERATION_BURNING_FAILED) {}
};

// Writing an image file. Accepts UserCancel only (stays).
class CQVWriter::OperationBurningISOState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationBurningISOState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationBurningISOState() : OperationBaseState(QV_OPERATION_BURNING_ISO) {}
};

// Writing a file set on the fly. Accepts UserCancel only (stays).
class CQVWriter::OperationBurningOnTheFlyState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationBurningOnTheFlyState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationBurningOnTheFlyState() : OperationBaseState(QV_OPERATION_BURNING_ON_THE_FLY) {}
};

// Verifying. Accepts UserCancel only (stays).
class CQVWriter::OperationVerifyingState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationVerifyingState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationVerifyingState() : OperationBaseState(QV_OPERATION_VERIFYING) {}
};

// A verification failed. Accepts UserCancel only (stays); nothing leads out.
class CQVWriter::OperationVerifyingFailedState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationVerifyingFailedState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationVerifyingFailedState() : OperationBaseState(QV_OPERATION_VERIFYING_FAILED) {}
};

// Formatting. Accepts UserCancel only (stays).
class CQVWriter::OperationFormatingState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationFormatingState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationFormatingState() : OperationBaseState(QV_OPERATION_FORMATTING) {}
};

// Formatting failed. Accepts UserCancel only (stays); nothing leads out.
class CQVWriter::OperationFormatingFailedState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationFormatingFailedState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationFormatingFailedState() : OperationBaseState(QV_OPERATION_FORMATTING_FAILED) {}
};

// Waiting for a medium. Accepts UserCancel only (stays).
class CQVWriter::OperationWaitingMediaState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationWaitingMediaState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationWaitingMediaState() : OperationBaseState(QV_OPERATION_WAITING_MEDIA) {}
};

// The wait for a medium failed or was aborted. Accepts UserCancel only (stays);
// nothing leads out.
class CQVWriter::OperationWaitingMediaFailedState final
    : public CQVWriter::OperationBaseState {
 public:
  static const OperationWaitingMediaFailedState ms_instance;

  HRESULT UserCancel(CQVWriter* writer) const override;

 private:
  constexpr OperationWaitingMediaFailedState() : OperationBaseState(QV_OPERATION_WAITING_MEDIA_FAILED) {}
};

// Hosts read m_nId right after the virtual table pointer.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert(offsetof(CQVWriter::TrayBaseState, m_nId) == sizeof(void*) &&
                  sizeof(CQVWriter::TrayUnknownState) == 2 * sizeof(void*),
              "tray state layout");
static_assert(offsetof(CQVWriter::OperationBaseState, m_nId) == sizeof(void*) &&
                  sizeof(CQVWriter::OperationIdleState) == 2 * sizeof(void*),
              "operation state layout");
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace qvlib

#endif  // ZARAZOD_QVWRITERSTATES_H_
