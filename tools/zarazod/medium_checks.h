// What the tool checks and says about the medium around a write: a written
// rewritable medium is not overwritten unasked, and a cancelled write says
// what the disc holds now.
#ifndef ZARAZOD_TOOLS_ZARAZOD_MEDIUM_CHECKS_H_
#define ZARAZOD_TOOLS_ZARAZOD_MEDIUM_CHECKS_H_

#include <string>

#include <zarazod/qvmediainfo.h>
#include <zarazod/qvwriter.h>

#include "armed_writer.h"
#include "commands.h"

namespace zarazod {

// The medium status of a rewritable medium that holds data.
constexpr LONG kWrittenRewritable = 2;

struct MediumSpace {
  long long total_bytes = 0;
  long long free_bytes = 0;
  bool nominal = false;  // the drive gave no count: the kind's nominal size
};

// The medium's size and free space as the drive counts them; when it
// cannot, the nominal size of the kind, all free on a blank medium and
// none on a written one.
MediumSpace ReadMediumSpace(qvlib::CQVWriter* writer, const qvlib::QVMediaInfo& medium);

// The drive's answer while another program (or another drive object) is
// writing to it.
constexpr HRESULT kRecorderLocked = static_cast<HRESULT>(0xC0AA0210);

// "drive E: is in use by another program"; kExitFailed.
int InUse(Context& context, const std::string& drive, HRESULT hr);

// Waits for a usable medium in `writer` and says which; false after saying
// why not (a failure, the drive in use, or Ctrl-C) with *status set. With
// `image` (mkiso's output) the drive is the tool's own means and the texts
// speak of the image instead.
bool WaitForMedium(Context& context, qvlib::CQVWriter* writer, const Armed& armed,
                   const std::string& drive, const std::string& image,
                   qvlib::QVMediaInfo* medium, int* status);

// False, after saying what is on the medium and how to overwrite it
// anyway, when `medium` is a written rewritable one and --force was not
// given; *status is then kExitFailed.
bool MayOverwrite(Context& context, const qvlib::QVMediaInfo& medium, const std::string& drive,
                  int* status);

// "the DVD-R in E: is still blank" and the like, read from the drive after
// a write stopped; empty when the drive cannot say.
std::string MediumNow(qvlib::CQVWriter* writer, const std::string& drive);

// Opens the tray after a good write when --eject asked for it; a failure
// to eject is said but does not undo the write.
void EjectIfAsked(Context& context, qvlib::CQVWriter* writer, const std::string& drive);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_MEDIUM_CHECKS_H_
