/*
 * Looks at the medium before and after a write and puts the drive's answers into records,
 * sentences and exit statuses. WaitForMedium obtains the medium's kind and status, the same
 * information that ReadMediumSpace and MayOverwrite judge, while MediumNow asks the writer afresh.
 * WaitForMedium and MayOverwrite return false when the command has to end, with the exit status in
 * *status; on true they leave it alone.
 */
#include "medium_checks.h"

#include <zarazod/qvmediaspace.h>

#include "dry_run.h"
#include "names.h"

namespace zarazod {

MediumSpace ReadMediumSpace(qvlib::CQVWriter* writer, const qvlib::QVMediaInfo& medium) {
  MediumSpace space;
  ULONGLONG total = 0, free = 0;
  // The drive counts sectors of 2048 bytes: 1000 sectors become 2048000 bytes. A total of zero is
  // taken as no answer, even when the call succeeds.
  if (QVGetMediaSpace(writer, &total, &free) >= 0 && total > 0) {
    space.total_bytes = static_cast<long long>(total) * 2048;
    space.free_bytes = static_cast<long long>(free) * 2048;
    return space;
  }
  space.nominal = true;
  space.total_bytes = NominalSectors(medium.dwMediaType) * 2048;
  // Status 1 is a blank medium. Any other status counts as full, since nothing tells how much is
  // left.
  space.free_bytes = medium.nMediaStatus == 1 ? space.total_bytes : 0;
  return space;
}

int InUse(Context& context, const std::string& drive, HRESULT hr) {
  context.printer.Outcome("failed", hr,
                          "\"what\":\"in use\",\"exit\":" + std::to_string(kExitFailed));
  return Complain(context, "drive " + drive + " is in use by another program", kExitFailed);
}

bool WaitForMedium(Context& context, qvlib::CQVWriter* writer, const Armed& armed,
                   const std::string& drive, const std::string& image,
                   qvlib::QVMediaInfo* medium, int* status) {
  HRESULT hr = writer->WaitForMedia(medium);
  // Recorded before the result is judged, so failed and cancelled waits leave a record too.
  context.printer.Outcome("wait", hr,
                          "\"media_type\":" + std::to_string(medium->dwMediaType) +
                              ",\"media_status\":" + std::to_string(medium->nMediaStatus));
  const std::string waiting =
      image.empty() ? "waiting for a medium in " + drive : "preparing " + image;
  // Tested before `hr`, because a wait that was stopped may also return an error. If it returned
  // success, E_ABORT is reported instead, so that a cancelled run never shows a good result.
  if (armed.cancelled()) {
    *status = Fail(context, waiting, hr < 0 ? hr : E_ABORT, kExitFailed, true);
    return false;
  }
  // Has to come before the general test: this code is negative too, and would otherwise be
  // reported as a plain failure.
  if (hr == kRecorderLocked) {
    *status = InUse(context, drive, hr);
    return false;
  }
  if (hr < 0) {
    *status = Fail(context, waiting, hr, kExitFailed);
    return false;
  }
  if (image.empty()) {
    context.printer.Say("medium in " + drive + " " + MediaKindName(medium->dwMediaType) + ", " +
                        MediaStatusName(medium->nMediaStatus));
  }
  return true;
}

bool MayOverwrite(Context& context, const qvlib::QVMediaInfo& medium, const std::string& drive,
                  int* status) {
  // Only status 2 without --force is held back. A blank medium passes, and so does a written
  // write-once one, which is not judged here.
  if (medium.nMediaStatus != kWrittenRewritable || context.options.force) return true;
  *status = Complain(context,
                     "the " + MediaKindName(medium.dwMediaType) + " in " + drive +
                         " already holds data, which this burn would erase; give --force to "
                         "overwrite it",
                     kExitFailed);
  return false;
}

std::string MediumNow(qvlib::CQVWriter* writer, const std::string& drive) {
  // The operation state may refuse calls after a stopped write; the tray
  // states still answer, and GetMediaInfo needs IsMediaIn first.
  if (writer->IsMediaIn() < 0) return "there is no medium in " + drive + " now";
  qvlib::QVMediaInfo info = {0, 0};
  if (writer->GetMediaInfo(&info) < 0) return std::string();
  const std::string kind = MediaKindName(info.dwMediaType);
  switch (info.nMediaStatus) {
    case 1: return "the " + kind + " in " + drive + " is still blank";
    case kWrittenRewritable:
      return "the " + kind + " in " + drive + " holds an unfinished write; burn again with --force";
    case 3:
      return "the " + kind + " in " + drive +
             " holds what was written before the stop; a write-once disc cannot be made blank "
             "again";
    // For a status outside 1 to 3 nothing is claimed about the disc.
    default: return std::string();
  }
}

void EjectIfAsked(Context& context, qvlib::CQVWriter* writer, const std::string& drive) {
  if (!context.options.eject) return;
  HRESULT hr = writer->OpenTray();
  // Recorded whether or not the tray opened; the function returns nothing, so the caller's exit
  // status stands.
  context.printer.Outcome("eject", hr);
  if (hr < 0) {
    context.printer.Warn("zarazod: the tray of " + drive + " did not open: " + ResultWords(hr));
  } else {
    context.printer.Say(drive + " tray open");
  }
}

}  // namespace zarazod
