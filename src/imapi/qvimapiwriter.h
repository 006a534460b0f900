// CQVIMAPIWriter: the writer over IMAPI2, one per recorder that can write.
#ifndef ZARAZOD_SRC_IMAPI_QVIMAPIWRITER_H_
#define ZARAZOD_SRC_IMAPI_QVIMAPIWRITER_H_

#include <windows.h>
#include <imapi2.h>

#include <zarazod/qvwriter.h>

#include "imapi/qvformatdataevents2.h"

namespace qvlib {

class CQVIMAPIManager;

// The writer keeps no recorder pointer: every operation fetches the
// recorder from the manager's global interface table into the calling
// apartment and releases it before it returns.
//
// Threads: as for CQVWriter. DoUserCancel may run on another thread while
// a write is inside Write; it only marks the write's sink.
class CQVIMAPIWriter : public CQVWriter {
 public:
  // Registers `recorder` (the caller keeps its own reference) with
  // `manager` and takes the writer's identity from it: name, drive letter,
  // capabilities. A NULL manager leaves a writer without a drive.
  CQVIMAPIWriter(CQVIMAPIManager* manager, IDiscRecorder2* recorder);
  // Releases the latest progress sink and revokes the recorder's entry in
  // the table (the manager must still be there).
  ~CQVIMAPIWriter() override;

  HRESULT SupportsBurnOnTheFly() override;
  // Walks the sources once (core/qvwriter_sources.h), with the medium's
  // free sectors, before either method builds anything, then burns as every
  // writer does.
  HRESULT DoBurn(const PathList& sources, const PathList& destinations,
                 const wchar_t* bootImage, const wchar_t* volumeName) override;
  HRESULT DoGetMediaInfo(QVMediaInfo* info) override;
  HRESULT EjectTray() override;
  HRESULT CloseTray() override;
  HRESULT Lock() override;
  HRESULT UnLock() override;
  HRESULT DoUserCancel() override;
  HRESULT DoBurnISOImage(const wchar_t* FileName, bool CloseDisc) override;
  HRESULT DoBurnOnTheFly(const PathList& sources, const PathList& destinations,
                         const wchar_t* BootPath,
                         const wchar_t* strVolumeName) override;

  // The loaded medium's size and what is still free on it, in sectors of
  // 2048 bytes, from the data writer's view (a written rewritable medium
  // has nothing free until it is overwritten). Not one of the writer's
  // operations: no state takes part, nothing is sent to the callback.
  HRESULT GetMediaSpace(ULONGLONG* totalSectors, ULONGLONG* freeSectors);
  // Blanks the rewritable medium in the drive (quick, or all of it), its
  // progress sent as WRITER_EVENT_ERASE. Like GetMediaSpace it is no
  // operation of the writer's states: the writer's own write refuses
  // Format in every state.
  HRESULT EraseMedia(bool fullErase);

  CQVIMAPIManager* m_pIMAPIManager;
  DWORD m_dwDiscRecorder;  // the recorder's cookie; 0 when none
  LONG m_bLocked;          // 1 from Lock to UnLock
  DWORD m_dwCookie;        // the sink's connection on the running write
  // The sink of the running or latest write; one counted reference.
  CQVFormatDataEvents2* m_pProgEvent;

 private:
  // The recorder into *recorder (a counted reference); the fetch's
  // failure, or E_POINTER when it succeeded without a recorder.
  HRESULT FetchRecorder(IDiscRecorder2** recorder);
  // The loaded medium's free sectors; -1 when the drive cannot tell.
  LONG FreeSectorsOnMedium();
  // Makes `sink` (a counted reference, or NULL) the latest sink.
  void ReplaceProgressSink(CQVFormatDataEvents2* sink);
};

// The OR of the flag words of every profile `recorder` supports; sets
// *canWrite when one of them is recordable (never clears it). 0 for a
// NULL recorder or when the drive gives no profiles.
DWORD GetSupportedMediaFlags(IDiscRecorder2* recorder, bool* canWrite);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_IMAPI_QVIMAPIWRITER_H_
