// CQVWriter: one optical drive that can write, as hosts see it.
//
// Host and module share this declaration. The host calls the virtual
// operations through the object, reads and writes the public members, and
// runs the non-virtual operations in its own code (they are defined inline,
// in qvwriterops.h); those reach the module only through virtual calls, the
// exported log and the exported path strings. The layout (vtable slots,
// then the members in order) is part of the contract with hosts.
#ifndef ZARAZOD_QVWRITER_H_
#define ZARAZOD_QVWRITER_H_

#include <stddef.h>

#include <atomic>
#include <string>
#include <vector>

#include <zarazod/qverror.h>
#include <zarazod/qvmediainfo.h>
#include <zarazod/qvstring.h>
#include <zarazod/qvwritercallback.h>
#include <zarazod/qvwriterevent.h>
#include <zarazod/qvwriterstateids.h>
#include <zarazod/wintypes.h>

namespace qvlib {

// Every public operation is offered to the current tray or operation state
// object (qvwriterstates.h), which refuses it with E_ACCESSDENIED, changing
// nothing, or runs its action: a call of one of the virtual operations below
// and a move to the next state. Every step is reported to m_pCallBack.
//
// Threads: one thread drives a writer at a time and every operation runs to
// its end in that thread. The exceptions are cancellation requests, which
// another thread may send while a long operation blocks: set m_bAbort, or
// call UserCancel (accepted in every state; it only marks the running write
// for cancellation). No lock guards the state pointers: only the thread that
// runs an operation writes them, and it does so before and after the
// back-end call, not while the call blocks, which is when a cancellation
// from another thread reads them.
//
// Sub-classes (the drive back ends) implement the destructor,
// SupportsBurnOnTheFly and DoGetMediaInfo through DoBurnOnTheFly; CheckAbort
// through DoFormat are the base's own work and are left alone.
class CQVWriter {
 public:
  // State classes; one shared, immutable instance of each per process.
  class TrayBaseState;
  class TrayUnknownState;
  class TrayOpenState;
  class TrayCloseEmptyState;
  class TrayCloseLoadedState;
  class TrayLockedEmptyState;
  class TrayLockedLoadedState;
  class OperationBaseState;
  class OperationIdleState;
  class OperationBuildingISOState;
  class OperationISOBuiltState;
  class OperationBuildingISOFailedState;
  class OperationBurningState;
  class OperationBurntState;
  class OperationBurningFailedState;
  class OperationBurningISOState;
  class OperationBurningOnTheFlyState;
  class OperationVerifyingState;
  class OperationVerifyingFailedState;
  class OperationFormatingState;
  class OperationFormatingFailedState;
  class OperationWaitingMediaState;
  class OperationWaitingMediaFailedState;

  typedef std::vector<std::wstring> PathList;

  CQVWriter(const CQVWriter&) = delete;
  CQVWriter& operator=(const CQVWriter&) = delete;

  // Destroys the error record and the strings; never deletes the callback
  // object, never touches the state objects.
  virtual ~CQVWriter() = 0;

  // S_OK when the back end can write a file set without an image file.
  virtual HRESULT SupportsBurnOnTheFly();
  // E_ABORT while m_bAbort is set, else S_OK. Never clears the flag.
  virtual HRESULT CheckAbort();
  // S_OK when the drive holds a medium, E_FAIL when not.
  virtual HRESULT DoIsMediaIn();
  // The burn job; runs inside Burn with the state OperationBurningState.
  // `sources` (paths on disk) and `destinations` (directories inside the
  // disc, beginning with "\") are paired by index.
  virtual HRESULT DoBurn(const PathList& sources, const PathList& destinations,
                         const wchar_t* bootImage, const wchar_t* volumeName);
  // Waits, without a time limit, until a medium is in or m_bAbort is set;
  // then reads the media information into *info.
  virtual HRESULT WaitMedia(QVMediaInfo* info);
  // Builds the ISO image file `isoPath` of the file set.
  virtual HRESULT DoBuildISOImage(const PathList& sources,
                                  const PathList& destinations,
                                  const wchar_t* bootImage,
                                  const wchar_t* volumeName,
                                  const wchar_t* isoPath);
  // Compares the burned disc with the sources.
  virtual HRESULT DoVerify(const PathList& sources,
                           const PathList& destinations);
  // Not implemented by any back end: E_NOTIMPL.
  virtual HRESULT DoVerifyList(LONG_PTR argument);
  virtual HRESULT DoFormat(LONG_PTR argument);
  // The back end's operations. The base answers E_NOTIMPL, except
  // DoUserCancel, which answers S_OK. DoUserCancel may be called from
  // another thread while a write runs; it must only mark the write for
  // cancellation.
  virtual HRESULT DoGetMediaInfo(QVMediaInfo* info);
  virtual HRESULT EjectTray();
  virtual HRESULT CloseTray();
  virtual HRESULT Lock();
  virtual HRESULT UnLock();
  virtual HRESULT DoUserCancel();
  virtual HRESULT DoBurnISOImage(const wchar_t* path, bool closeDisc);
  virtual HRESULT DoBurnOnTheFly(const PathList& sources,
                                 const PathList& destinations,
                                 const wchar_t* bootImage,
                                 const wchar_t* volumeName);

  // Tray operations, offered to m_pTrayState. OpenTray also sends
  // WRITER_EVENT_TRAY_OPENED afterwards and IsMediaIn WRITER_EVENT_IS_MEDIA_IN
  // before and after, whether the state accepted or not.
  HRESULT GetMediaInfo(QVMediaInfo* info);
  HRESULT OpenTray();
  HRESULT LoadTray();
  HRESULT LockTray();
  HRESULT UnlockTray();
  HRESULT IsMediaIn();

  // Operations, offered to m_pOperationState. BuildISOImage, BurnISOImage
  // and BurnOnTheFly send their begin and end events whether the state
  // accepted or not, and clear m_bAbort when they end.
  HRESULT SetBurnMethod(int method);
  HRESULT Burn(const PathList& sources, const PathList& destinations,
               const wchar_t* bootImage, const wchar_t* volumeName);
  HRESULT BuildISOImage(const PathList& sources, const PathList& destinations,
                        const wchar_t* bootImage, const wchar_t* volumeName,
                        const wchar_t* isoPath);
  // E_INVALIDARG, before the state is asked, for a null path or a file that
  // does not exist.
  HRESULT BurnISOImage(const wchar_t* path, bool closeDisc);
  // Rewrites the destinations of folder sources (RewriteOnTheFlyDestinations)
  // before the state is asked; lists of different lengths give E_INVALIDARG.
  HRESULT BurnOnTheFly(const PathList& sources, const PathList& destinations,
                       const wchar_t* bootImage, const wchar_t* volumeName);
  HRESULT Verify(const PathList& sources, const PathList& destinations);
  HRESULT VerifyList(LONG_PTR argument);
  HRESULT Format(LONG_PTR argument);
  HRESULT UserCancel();
  HRESULT WaitForMedia(QVMediaInfo* info);

  // Identity, set by the back end while it builds the writer; each sends
  // its event (to the default callback, since no host has had the writer
  // yet) and answers S_OK.
  HRESULT SetName(const wchar_t* text);
  HRESULT AddCapabilities(DWORD flags);
  HRESULT SetDriveLetter(wchar_t letter);

  // Sends `nEvent` with an empty record; the callback's answer, or E_FAIL
  // without a callback.
  HRESULT Notify(int nEvent);
  // m_pCallBack, after sending it WRITER_EVENT_GET_CALLBACK.
  CQVWriterCallBack* GetCallBack();
  // Sends `nEvent` with *pInfo when there is a callback; the callback's
  // answer, or E_FAIL without one.
  int SendEvent(int nEvent, WriterEventInfo* pInfo);

  // For each pair, one trailing "\" is removed from the destination; when
  // the source is an existing folder, the destination is also cut before
  // its last "\" (\Backup\Photos -> \Backup, \Photos -> ""), since the
  // on-the-fly back end puts a folder below its destination under the
  // folder's own name. `destinations` must be as long as `sources`.
  static PathList RewriteOnTheFlyDestinations(const PathList& sources,
                                              const PathList& destinations);

  // Abort request: set it from any thread (or from OnEvent); image
  // building, verification and the wait for media stop at their next look.
  std::atomic<BYTE> m_bAbort;
  CQVDefaultWriterCallBack m_defaultCallBack;
  DWORD m_dwCapabilities;  // media flags the drive supports
  CQVString m_strName;
  CQVString m_strTempFolder;  // where the burn job puts Image.iso
  wchar_t m_cDriveLetter;
  LONG m_nBurnMethod;  // 1: on the fly; anything else: through an image
  CQVError m_error;
  // The receiver of every event; a host installs its own object here and
  // keeps owning it. NULL silences the writer.
  CQVWriterCallBack* m_pCallBack;
  const TrayBaseState* m_pTrayState;
  const OperationBaseState* m_pOperationState;
  BYTE m_bDeleteIsoAfterSuccess;
  BYTE m_bCanLoadMedia;  // the drive closes its tray by itself
  LONG m_nReserved;      // -1; kept for the layout hosts are built against
  LONG m_nVerifyCount;   // files checked so far by the running verification

 protected:
  // A new writer: TrayUnknownState, OperationIdleState, the default
  // callback, nothing aborted, the image deleted after a successful burn.
  CQVWriter();

  // 0 when drive `letter` answers after a second's pause, 12 when not.
  LONG WaitForDriveIsAvailable(wchar_t letter);

  // Sends `nEvent` with a record naming this writer and `nStatus`.
  void SendPhase(int nEvent, LONG nStatus);
};

// Layout checks. Hosts are built against the layout of a 32-bit build; in
// every build each member follows the one before it with no more than its
// own alignment's padding, so a reordered or widened member shows here.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
#define QV_WRITER_OFFSET(member) offsetof(::qvlib::CQVWriter, member)
static_assert(sizeof(std::atomic<BYTE>) == 1, "m_bAbort is one byte");
static_assert(QV_WRITER_OFFSET(m_bAbort) == sizeof(void*), "m_bAbort");
static_assert(QV_WRITER_OFFSET(m_defaultCallBack) == 2 * sizeof(void*),
              "m_defaultCallBack");
static_assert(QV_WRITER_OFFSET(m_dwCapabilities) == 3 * sizeof(void*),
              "m_dwCapabilities");
static_assert(QV_WRITER_OFFSET(m_strName) == 4 * sizeof(void*), "m_strName");
static_assert(QV_WRITER_OFFSET(m_strTempFolder) ==
                  QV_WRITER_OFFSET(m_strName) + sizeof(CQVString),
              "m_strTempFolder");
static_assert(QV_WRITER_OFFSET(m_cDriveLetter) ==
                  QV_WRITER_OFFSET(m_strTempFolder) + sizeof(CQVString),
              "m_cDriveLetter");
static_assert(QV_WRITER_OFFSET(m_nBurnMethod) ==
                  QV_WRITER_OFFSET(m_cDriveLetter) + 4,
              "m_nBurnMethod");
static_assert(QV_WRITER_OFFSET(m_error) == QV_WRITER_OFFSET(m_nBurnMethod) + 4,
              "m_error");
static_assert(QV_WRITER_OFFSET(m_pCallBack) ==
                  QV_WRITER_OFFSET(m_error) + sizeof(CQVError),
              "m_pCallBack");
static_assert(QV_WRITER_OFFSET(m_pTrayState) ==
                  QV_WRITER_OFFSET(m_pCallBack) + sizeof(void*),
              "m_pTrayState");
static_assert(QV_WRITER_OFFSET(m_pOperationState) ==
                  QV_WRITER_OFFSET(m_pTrayState) + sizeof(void*),
              "m_pOperationState");
static_assert(QV_WRITER_OFFSET(m_bDeleteIsoAfterSuccess) ==
                  QV_WRITER_OFFSET(m_pOperationState) + sizeof(void*),
              "m_bDeleteIsoAfterSuccess");
static_assert(QV_WRITER_OFFSET(m_bCanLoadMedia) ==
                  QV_WRITER_OFFSET(m_bDeleteIsoAfterSuccess) + 1,
              "m_bCanLoadMedia");
static_assert(QV_WRITER_OFFSET(m_nReserved) ==
                  QV_WRITER_OFFSET(m_bDeleteIsoAfterSuccess) + 4,
              "m_nReserved");
static_assert(QV_WRITER_OFFSET(m_nVerifyCount) ==
                  QV_WRITER_OFFSET(m_nReserved) + 4,
              "m_nVerifyCount");
// A 32-bit build: 4-byte pointers, an 8-byte CQVError, 40 bytes from the
// drive letter to the end.
static_assert(sizeof(void*) != 4 ||
                  (sizeof(CQVError) == 8 && QV_WRITER_OFFSET(m_strName) == 16 &&
                   sizeof(CQVWriter) == QV_WRITER_OFFSET(m_cDriveLetter) + 40),
              "CQVWriter layout of a 32-bit build");
#undef QV_WRITER_OFFSET
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace qvlib

#include <zarazod/qvwriterstates.h>
#include <zarazod/qvwriterops.h>

#endif  // ZARAZOD_QVWRITER_H_
