// burn and mkiso: wait for a medium, burn, verify.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <zarazod/qvposixpath.h>

#include "armed_writer.h"
#include "burn_plan.h"
#include "commands.h"
#include "emulated_drives.h"
#include "host_system.h"
#include "dry_run.h"
#include "medium_checks.h"
#include "names.h"
#include "session.h"
#include "work_dir.h"

namespace zarazod {
namespace {

using qvlib::CQVWriter;

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The two paths name one file, or would once it is made: the same file
// now, or the same name in the same folder.
bool SameFile(const std::string& a, const std::string& b) {
  PathFacts fa, fb;
  if (ExaminePath(a, true, &fa) && ExaminePath(b, true, &fb)) {
    return fa.volume == fb.volume && fa.file == fb.file;
  }
  auto folder = [](const std::string& path) {
    std::string parent = path.substr(0, path.rfind('/'));
    const std::string resolved = ResolvedPath(parent.empty() ? "/" : parent);
    return resolved.empty() ? parent : resolved;
  };
  auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  return name(a) == name(b) && folder(a) == folder(b);
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Says what the burn would put on `medium` (null for mkiso, whose image has
// no fixed size) and writes nothing.
int DryRun(Context& context, const BurnPlan& plan, CQVWriter* writer,
           const qvlib::QVMediaInfo* medium, const std::string& drive) {
  const DryRunTally tally = MeasurePlan(plan);
  const long long need = tally.sectors * 2048;
  context.printer.Say("would burn " + std::to_string(tally.files) + " files in " +
                      std::to_string(tally.folders) + " folders: " + Megabytes(tally.bytes) +
                      ", an image of at least " + Megabytes(need));
  for (const std::string& note : tally.notes) context.printer.Say("  " + note);
  bool fits = true;
  std::string detail = "\"files\":" + std::to_string(tally.files) +
                       ",\"folders\":" + std::to_string(tally.folders) +
                       ",\"bytes\":" + std::to_string(tally.bytes) +
                       ",\"image_bytes\":" + std::to_string(need);
  if (medium != nullptr) {
    const MediumSpace space = ReadMediumSpace(writer, *medium);
    // What --force would free: a rewritable medium is written from its start.
    const long long free = medium->nMediaStatus == kWrittenRewritable ? space.total_bytes
                                                                       : space.free_bytes;
    fits = free >= need;
    detail += ",\"free_bytes\":" + std::to_string(free);
    context.printer.Say("the " + MediaKindName(medium->dwMediaType) + " in " + drive + " has " +
                        Megabytes(free) + " free of " + Megabytes(space.total_bytes) +
                        (space.nominal ? " (nominal)" : "") +
                        (fits ? "; it fits" : "; it does not fit"));
    if (medium->nMediaStatus == kWrittenRewritable && !context.options.force) {
      context.printer.Say("the medium holds data: the burn needs --force");
    }
  }
  context.printer.Outcome("dry-run", fits ? S_OK : E_FAIL, detail);
  context.printer.Say("nothing written (--dry-run)");
  return fits ? kExitOk : kExitFailed;
}

}  // namespace

int RunBurn(Context& context) {
  const Options& options = context.options;
  bool mkiso = options.command == Command::kMkiso;
  BurnPlan plan;
  std::string error;
  if (!MakeBurnPlan(options.items, context.cwd, &plan, &error)) {
    return Complain(context, error, kExitUsage);
  }
  std::wstring boot;
  if (!options.boot.empty()) {
    std::string path = AbsolutePath(options.boot, context.cwd);
    if (!IsFile(path)) return Complain(context, "boot image not found: " + options.boot, kExitUsage);
    boot = qvlib::posixpath::ToWindows(path);
  }
  std::string output = mkiso ? AbsolutePath(options.output, context.cwd) : std::string();
  // mkiso builds its image beside OUT.iso, on the same file system, so that
  // the throwaway drive takes the finished file over instead of copying it.
  WorkDir beside_output(mkiso ? output.substr(0, std::max<size_t>(output.rfind('/'), 1)) : std::string());
  WorkDir& work = mkiso ? beside_output : context.work;
  std::string temp;
  if (!options.temp.empty()) {
    temp = AbsolutePath(options.temp, context.cwd);
    if (!IsFolder(temp)) return Complain(context, "no such folder: " + options.temp, kExitUsage);
  } else {
    temp = work.path();
    if (temp.empty()) return Complain(context, "cannot make a temporary folder", kExitFailed);
  }
  std::wstring volume = qvlib::posixpath::WideFromUtf8(
      !options.volume.empty() ? options.volume
                              : options.items.size() == 1 && plan.first_name != ""
                                    ? plan.first_name
                                    : std::string("ZARAZOD"));

  if (mkiso && output == temp + "/Image.iso") {
    // The drive would write its medium over the image it is reading.
    return Complain(context, "OUT.iso cannot be the temporary Image.iso of --temp", kExitUsage);
  }
  PathFacts existing;
  if (mkiso && ExaminePath(output, false, &existing) && !existing.regular) {
    // Only an older image is replaced, never a device, a FIFO or a folder.
    return Complain(context, options.output + " exists and is not a regular file", kExitUsage);
  }
  if (mkiso && options.dry_run) return DryRun(context, plan, nullptr, nullptr, "");
  if (mkiso) {
    // A new blank medium is a missing image with no saved state. Only now,
    // with every argument checked, may an older OUT.iso go.
    unlink(output.c_str());
    unlink((output + ".state").c_str());
    unlink((output + ".tray").c_str());
  }
  Session session;
  if (session.created() < 0) {
    return Fail(context, "starting the drive manager", session.created(), kExitFailed);
  }
  CQVWriter* writer = session.Find(mkiso ? 0 : options.drive);
  if (writer == nullptr) {
    if (session.writers().empty()) return NoWriter(context);
    return Complain(context,
                    std::string("no writer at ") + options.drive + ": (writers: " +
                        session.Letters() + ")",
                    kExitUsage);
  }
  std::string drive = std::string(1, static_cast<char>(writer->m_cDriveLetter)) + ":";
  const char* drives_file = getenv("ZARAZOD_DRIVES");
  if (!mkiso && !options.on_the_fly && drives_file != nullptr) {
    std::string medium = MediumImageOf(drives_file, static_cast<char>(writer->m_cDriveLetter));
    if (!medium.empty() && SameFile(medium, temp + "/Image.iso")) {
      // The image would be written over the medium it is burned to, and
      // then deleted with it.
      return Complain(context, "--temp " + options.temp + " holds the medium of " + drive +
                                   " as Image.iso",
                      kExitUsage);
    }
  }
  context.printer.SetDrive(writer->m_cDriveLetter);
  // A drive that loads by itself is closed first: an open tray is not an
  // empty drive. (A closed tray stays as it is.)
  if (writer->m_bCanLoadMedia) writer->CloseTray();
  // mkiso's drive is a means, not something the user asked for: its texts
  // speak of the image.
  if (mkiso) context.printer.SetImage(output);
  const std::string target = mkiso ? output : drive;
  Armed armed(writer, &context.printer);

  writer->m_strTempFolder = qvlib::posixpath::ToWindows(temp).c_str();
  writer->m_bDeleteIsoAfterSuccess = options.keep_image ? 0 : 1;
  HRESULT hr = writer->SetBurnMethod(options.on_the_fly ? 1 : 0);
  if (hr < 0) return Fail(context, "choosing the burn method", hr, kExitFailed);

  qvlib::QVMediaInfo medium = {0, 0};
  int waited = kExitOk;
  if (!WaitForMedium(context, writer, armed, drive, mkiso ? output : std::string(), &medium,
                     &waited)) {
    return waited;
  }
  if (options.dry_run) return DryRun(context, plan, writer, &medium, drive);
  int refused = kExitOk;
  if (!mkiso && !MayOverwrite(context, medium, drive, &refused)) return refused;
  // Through an image the build tells the image's size before the write
  // begins; only on the fly must the sources be measured for it, at the cost
  // of one more walk over them.
  if (options.on_the_fly) context.printer.SetWriteBytes(MeasurePlan(plan).sectors * 2048);

  hr = writer->Burn(plan.burn_sources, plan.burn_destinations,
                    boot.empty() ? L"" : boot.c_str(), volume.c_str());
  context.printer.SaySourceSummary();
  std::string image = temp + "/Image.iso";
  bool kept = hr >= 0 && options.keep_image && !options.on_the_fly && IsFile(image);
  context.printer.Outcome("burn", hr, kept ? "\"image\":" + JsonString(image) : "");
  if (hr == kRecorderLocked) return InUse(context, drive, hr);
  if (hr < 0 || armed.cancelled()) {
    if (mkiso) {
      // A half-written image is no image: leave nothing that looks like one.
      unlink(output.c_str());
      unlink((output + ".state").c_str());
      unlink((output + ".tray").c_str());
    }
    return Fail(context, (mkiso ? "writing " : "burning to ") + target, hr < 0 ? hr : E_ABORT,
                kExitFailed, armed.cancelled(), mkiso ? std::string() : MediumNow(writer, drive));
  }
  if (!mkiso) context.printer.Say("burned to " + drive);
  if (kept) {
    if (options.temp.empty()) work.Keep();
    context.printer.Say("image kept: " + image);
  }

  int status = kExitOk;
  if (options.verify) {
    hr = writer->Verify(plan.verify_sources, plan.verify_destinations);
    context.printer.Outcome("verify", hr);
    if (hr < 0 || armed.cancelled()) {
      status = Fail(context, "verifying " + target, hr < 0 ? hr : E_ABORT, kExitVerifyFailed,
                    armed.cancelled());
    } else {
      context.printer.Say("verified " + target + " against the sources");
    }
  }
  if (mkiso) {
    // The emulated drive was a throwaway; its bookkeeping goes with it.
    unlink((output + ".state").c_str());
    unlink((output + ".tray").c_str());
    context.printer.Say("image: " + output + " (" + std::to_string(FileSize(output)) + " bytes)");
  } else if (status == kExitOk) {
    EjectIfAsked(context, writer, drive);
  }
  return status;
}

}  // namespace zarazod
