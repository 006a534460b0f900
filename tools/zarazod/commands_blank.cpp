// blank: a rewritable disc erased through the module's QVEraseMedia, so
// that the next burn finds it blank and needs no --force.
#include <zarazod/qverasemedia.h>
#include <zarazod/qvmediainfo.h>

#include "armed_writer.h"
#include "commands.h"
#include "names.h"
#include "session.h"

namespace zarazod {
namespace {

constexpr HRESULT kNoMedium = static_cast<HRESULT>(0xC0AA0202);
constexpr HRESULT kNotErasable = static_cast<HRESULT>(0x80AA0904);

}  // namespace

int RunBlank(Context& context) {
  Session session;
  int status = kExitOk;
  qvlib::CQVWriter* writer = PickWriter(context, session, &status);
  if (writer == nullptr) return status;
  const std::string drive = std::string(1, static_cast<char>(writer->m_cDriveLetter)) + ":";
  context.printer.SetDrive(writer->m_cDriveLetter);
  // Ctrl-C cannot stop a drive's erase half-way; it is caught so that the
  // tool still says how the erase ended.
  Armed armed(writer, &context.printer);

  // An empty drive is refused at once: an erase is no burn to wait for.
  if (writer->IsMediaIn() < 0) {
    context.printer.Outcome("blank", kNoMedium);
    return Complain(context, "no medium in " + drive + " to blank", kExitFailed);
  }
  qvlib::QVMediaInfo medium = {0, 0};
  const std::string kind =
      writer->GetMediaInfo(&medium) >= 0 ? MediaKindName(medium.dwMediaType) : "medium";
  const HRESULT hr = QVEraseMedia(writer, context.options.full ? TRUE : FALSE);
  context.printer.Outcome("blank", hr);
  if (hr == kNotErasable) {
    return Complain(context,
                    "the " + kind + " in " + drive +
                        " cannot be blanked: only rewritable discs (CD-RW, DVD-RW, DVD+RW, "
                        "BD-RE) can",
                    kExitFailed);
  }
  if (hr < 0) return Fail(context, "blanking the " + kind + " in " + drive, hr, kExitFailed);
  context.printer.Say("the " + kind + " in " + drive + " is blank");
  return kExitOk;
}

}  // namespace zarazod
