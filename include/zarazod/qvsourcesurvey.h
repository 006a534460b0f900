// What a burn of given sources would put on a disc, found by the same walk
// and name mapping the burn uses, with nothing built or written: what a
// host (or `zarazod burn --dry-run`) shows before it burns.
#ifndef ZARAZOD_QVSOURCESURVEY_H_
#define ZARAZOD_QVSOURCESURVEY_H_

#include <zarazod/export.h>
#include <zarazod/wintypes.h>

// The totals of the disc's tree: files and folders (the destination
// folders too, the root not), the files' bytes, and the sectors those
// bytes take with each file starting a sector of its own, less than any
// image of them needs.
struct QVSourceTotals {
  ULONGLONG files;
  ULONGLONG folders;
  ULONGLONG fileBytes;
  ULONGLONG fileSectors;
};

// Hears each finding with the event code a burn would send for it
// (WRITER_EVENT_NAME_CHANGED, WRITER_EVENT_LEFT_OUT,
// WRITER_EVENT_SOURCE_UNREADABLE of zarazod/qvwriterevent.h) and the same
// text, valid during the call only.
typedef void(CALLBACK* LPQVSOURCENOTE)(int event, const wchar_t* text, void* context);

// Walks `count` pairs of sources (Windows paths) and destination folders
// on the disc ("\", "\Backup"), as CQVWriter::Burn takes them. `note` may
// be NULL. E_POINTER for null lists (with a count) or totals, E_INVALIDARG
// for a count of 0, else S_OK: a source that cannot be read is a finding,
// and a missing one is passed over as the burn would refuse it.
ZARAZOD_EXTERN_C ZARAZOD_API HRESULT QVSurveySources(const wchar_t* const* sources,
                                                     const wchar_t* const* destinations,
                                                     ULONG count, LPQVSOURCENOTE note,
                                                     void* context, QVSourceTotals* totals);

#endif  // ZARAZOD_QVSOURCESURVEY_H_
