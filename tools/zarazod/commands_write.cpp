// write: an existing image file burned as it is, through the writer's
// image write, so that the disc is the image sector for sector.
#include <sys/stat.h>

#include <zarazod/qvposixpath.h>

#include "armed_writer.h"
#include "commands.h"
#include "medium_checks.h"
#include "names.h"
#include "session.h"

namespace zarazod {

int RunWrite(Context& context) {
  const Options& options = context.options;
  const std::string image = AbsolutePath(options.output, context.cwd);
  struct stat st;
  // stat follows symbolic links, so a link to an image passes, while a folder or a device is
  // refused.
  if (stat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Complain(context, "image not found: " + options.output, kExitUsage);
  }
  // A 4096-byte file passes as two sectors; one of 5000 bytes leaves 904 over and is refused, as
  // is an empty one.
  if (st.st_size == 0 || st.st_size % 2048 != 0) {
    return Complain(context,
                    options.output + " is no disc image: its size is not a whole number of "
                                     "2048-byte sectors",
                    kExitUsage);
  }
  Session session;
  int status = kExitOk;
  qvlib::CQVWriter* writer = PickWriter(context, session, &status);
  if (writer == nullptr) return status;
  const std::string drive = std::string(1, static_cast<char>(writer->m_cDriveLetter)) + ":";
  context.printer.SetDrive(writer->m_cDriveLetter);
  context.printer.SetWriteBytes(st.st_size);
  Armed armed(writer, &context.printer);

  qvlib::QVMediaInfo medium = {0, 0};
  // The order matters: WaitForMedium is handed medium to fill in, and MayOverwrite then judges it.
  // Either one refusing ends the command before the burn starts.
  if (!WaitForMedium(context, writer, armed, drive, "", &medium, &status)) return status;
  if (!MayOverwrite(context, medium, drive, &status)) return status;

  HRESULT hr = writer->BurnISOImage(qvlib::posixpath::ToWindows(image).c_str(), true);
  context.printer.Outcome("write", hr);
  // A cancel counts as a failure even when the burn returned success; E_ABORT then takes the place
  // of hr, which would not read as an error.
  if (hr < 0 || armed.cancelled()) {
    return Fail(context, "writing " + options.output + " to " + drive, hr < 0 ? hr : E_ABORT,
                kExitFailed, armed.cancelled(), MediumNow(writer, drive));
  }
  context.printer.Say("wrote " + options.output + " to " + drive);
  EjectIfAsked(context, writer, drive);
  return kExitOk;
}

}  // namespace zarazod
