// The drive backend's own remarks to its host: an extension of this port's
// disc recording services on Linux, NOT part of Windows. Its identifiers
// are values of our own; on Windows no object answers them, so a host that
// asks (QueryInterface) gets E_NOINTERFACE and carries on as before.
//
// The disc master (MsftDiscMaster2) answers IDriveMessageSource. The sink
// handed to it is the whole process's: every remark of the drive backend
// below a failure (libburn's notes, hints and warnings) reaches it, from
// whichever thread met it (a write's, a scan's, a medium query's), with
// the drive's name where the remark came up in a drive's work. Failures
// are not sent: they travel as the failing call's result and error object.
#ifndef ZARAZOD_PORT_IMAPI2DRIVEMESSAGES_H_
#define ZARAZOD_PORT_IMAPI2DRIVEMESSAGES_H_

#include <objbase.h>

DEFINE_GUID(IID_IDriveMessageSink, 0x011125EB, 0xA8C1, 0x4867, 0x82, 0x14,
            0x10, 0xB3, 0x71, 0xB9, 0xBB, 0xD9);
DEFINE_GUID(IID_IDriveMessageSource, 0x65182EC5, 0x8342, 0x4492, 0xA0, 0xDA,
            0x99, 0xBD, 0xF8, 0xCC, 0xF8, 0x8F);

// How much a remark weighs, lowest first (libburn's NOTE, HINT, WARNING).
typedef enum DRIVE_MESSAGE_SEVERITY {
  DRIVE_MESSAGE_NOTE = 0,
  DRIVE_MESSAGE_HINT = 1,
  DRIVE_MESSAGE_WARNING = 2,
} DRIVE_MESSAGE_SEVERITY;

struct IDriveMessageSink : public IUnknown {
  // One remark. `drive` names the drive ("G:", or its address when it has
  // no letter) or is empty; `origin` names who made the remark
  // ("libburn"); `text` is its words. The strings are only lent for the
  // call. It comes in the midst of the drive's work: a sink records the
  // remark and returns, without calling back into the recording services.
  // The result is ignored: a sink cannot stop the drive's work.
  virtual HRESULT STDMETHODCALLTYPE OnDriveMessage(
      DRIVE_MESSAGE_SEVERITY severity, LPCWSTR origin, LPCWSTR drive,
      LPCWSTR text) = 0;
};

struct IDriveMessageSource : public IUnknown {
  // Makes `sink` the process's (null: none), replacing any earlier one;
  // the source keeps a reference until the sink is replaced.
  virtual HRESULT STDMETHODCALLTYPE SetDriveMessageSink(
      IDriveMessageSink* sink) = 0;
};

#endif  // ZARAZOD_PORT_IMAPI2DRIVEMESSAGES_H_
