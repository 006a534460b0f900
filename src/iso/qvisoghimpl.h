// CQVIsoGHImpl: the image builder over the mastering kit.
#ifndef ZARAZOD_SRC_ISO_QVISOGHIMPL_H_
#define ZARAZOD_SRC_ISO_QVISOGHIMPL_H_

#include <windows.h>

#include <string>

#include <kit/directory_tree.h>
#include <kit/kit_events.h>
#include <kit/msgvec.h>

#include "iso/qvisoimpl.h"

namespace qviso {

class CQVIsoGHImpl : public IQVIsoImpl {
 public:
  // Sizes at or above this cannot be recorded in an ISO 9660 directory.
  static constexpr ULONGLONG kFileSizeLimit = 0x100000000ULL;
  static constexpr size_t kMessageChars = 1040;
  static constexpr size_t kBootPathChars = 261;

  CQVIsoGHImpl();
  // Closes an abort event that a build left open.
  ~CQVIsoGHImpl() override;

  HRESULT DoBuildIso(const QVIsoPathPairs& vssPaths,
                     const std::wstring& strIsoTarget,
                     const std::wstring& strBootFile) override;
  HRESULT DoCreate() override;
  HRESULT DoRelease() override;
  void AbortIso() override;

  // Merges a one-entry kit tree per pair into `tree`; E_INVALIDARG at the
  // first missing input, E_FAIL when a pair's tree could not be made.
  HRESULT CreateDirTreeEx(const QVIsoPathPairs& vssPaths, DirectoryTree* tree);
  // An empty text sends progress (first of second sectors), any other text
  // one message. A callback answering 0 aborts the build.
  void NotifyUser(DWORD first, DWORD second, const std::wstring& text);
  // The kit's event receiver; pThis is the building CQVIsoGHImpl.
  static LONG OnKitEvent(void* pThis, const KIT_EVENT* event);
  // The user's text for a kit error record.
  void GoldenHawkMsgCatcher(const MSGVEC* record, std::wstring* text);

  HANDLE m_hEventAbort;
  DWORD m_sectorsDone;
  DWORD m_sectorsTotal;

 private:
  // Fills `settings` for `strBootFile` (empty: not bootable).
  void FillRequest(const std::wstring& strBootFile, struct CDFS_SETTINGS* settings);

  // AbortIso may run in another thread while the build closes the event.
  CRITICAL_SECTION m_eventLock;
};

}  // namespace qviso

#endif  // ZARAZOD_SRC_ISO_QVISOGHIMPL_H_
