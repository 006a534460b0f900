// burn and mkiso: wait for a medium, burn, verify.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <zarazod/qvposixpath.h>

#include "burn_plan.h"
#include "cancel_watch.h"
#include "commands.h"
#include "names.h"
#include "session.h"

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

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Takes the writer's callback and cancellation for the length of a burn and
// gives them back on every path, before the manager deletes the writer.
class Armed final {
 public:
  Armed(CQVWriter* writer, ProgressPrinter* printer)
      : writer_(writer), watch_(CancelWatch::Get(printer)) {
    writer_->m_pCallBack = printer;
    watch_.Arm(writer_);
  }
  ~Armed() {
    watch_.Arm(nullptr);
    writer_->m_pCallBack = &writer_->m_defaultCallBack;
  }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;

  bool cancelled() const { return watch_.cancelled(); }

 private:
  CQVWriter* const writer_;
  CancelWatch& watch_;
};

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
  std::string temp;
  if (!options.temp.empty()) {
    temp = AbsolutePath(options.temp, context.cwd);
    if (!IsFolder(temp)) return Complain(context, "no such folder: " + options.temp, kExitUsage);
  } else {
    temp = context.work.path();
    if (temp.empty()) return Complain(context, "cannot make a temporary folder", kExitFailed);
  }
  std::string output = mkiso ? AbsolutePath(options.output, context.cwd) : std::string();
  std::wstring volume = qvlib::posixpath::WideFromUtf8(
      !options.volume.empty() ? options.volume
                              : options.items.size() == 1 && plan.first_name != ""
                                    ? plan.first_name
                                    : std::string("ZARAZOD"));

  if (mkiso && output == temp + "/Image.iso") {
    // The drive would write its medium over the image it is reading.
    return Complain(context, "OUT.iso cannot be the temporary Image.iso of --temp", kExitUsage);
  }
  if (mkiso) {
    // A new blank medium is a missing image with no saved state. Only now,
    // with every argument checked, may an older OUT.iso go.
    unlink(output.c_str());
    unlink((output + ".state").c_str());
  }
  Session session;
  if (session.created() < 0) {
    return Fail(context, "starting the drive manager", session.created(), kExitFailed);
  }
  CQVWriter* writer = session.Find(mkiso ? 0 : options.drive);
  if (writer == nullptr) {
    if (session.writers().empty()) return Complain(context, "no writer found", kExitFailed);
    return Complain(context,
                    std::string("no writer at ") + options.drive + ": (writers: " +
                        session.Letters() + ")",
                    kExitUsage);
  }
  std::string drive = std::string(1, static_cast<char>(writer->m_cDriveLetter)) + ":";
  context.printer.SetDrive(writer->m_cDriveLetter);
  Armed armed(writer, &context.printer);

  writer->m_strTempFolder = qvlib::posixpath::ToWindows(temp).c_str();
  writer->m_bDeleteIsoAfterSuccess = options.keep_image ? 0 : 1;
  HRESULT hr = writer->SetBurnMethod(options.on_the_fly ? 1 : 0);
  if (hr < 0) return Fail(context, "choosing the burn method", hr, kExitFailed);

  qvlib::QVMediaInfo medium = {0, 0};
  hr = writer->WaitForMedia(&medium);
  context.printer.Outcome("wait", hr,
                          "\"media_type\":" + std::to_string(medium.dwMediaType) +
                              ",\"media_status\":" + std::to_string(medium.nMediaStatus));
  if (armed.cancelled()) {
    return Fail(context, "waiting for a medium in " + drive, hr < 0 ? hr : E_ABORT, kExitFailed,
                true);
  }
  if (hr < 0) return Fail(context, "waiting for a medium in " + drive, hr, kExitFailed);
  context.printer.Say("medium in " + drive + " " + MediaKindName(medium.dwMediaType) + ", " +
                      MediaStatusName(medium.nMediaStatus));

  hr = writer->Burn(plan.burn_sources, plan.burn_destinations,
                    boot.empty() ? L"" : boot.c_str(), volume.c_str());
  context.printer.SaySourceSummary();
  std::string image = temp + "/Image.iso";
  bool kept = hr >= 0 && options.keep_image && !options.on_the_fly && IsFile(image);
  context.printer.Outcome("burn", hr, kept ? "\"image\":" + JsonString(image) : "");
  if (hr < 0 || armed.cancelled()) {
    if (mkiso) {
      // A half-written image is no image: leave nothing that looks like one.
      unlink(output.c_str());
      unlink((output + ".state").c_str());
    }
    return Fail(context, "burning to " + drive, hr < 0 ? hr : E_ABORT, kExitFailed,
                armed.cancelled());
  }
  context.printer.Say("burned to " + drive);
  if (kept) {
    if (options.temp.empty()) context.work.Keep();
    context.printer.Say("image kept: " + image);
  }

  int status = kExitOk;
  if (options.verify) {
    hr = writer->Verify(plan.verify_sources, plan.verify_destinations);
    context.printer.Outcome("verify", hr);
    if (hr < 0 || armed.cancelled()) {
      status = Fail(context, "verifying " + drive, hr < 0 ? hr : E_ABORT, kExitVerifyFailed,
                    armed.cancelled());
    } else {
      context.printer.Say("verified " + drive + " against the sources");
    }
  }
  if (mkiso) {
    // The emulated drive was a throwaway; its bookkeeping goes with it.
    unlink((output + ".state").c_str());
    context.printer.Say("image: " + output + " (" + std::to_string(FileSize(output)) + " bytes)");
  }
  return status;
}

}  // namespace zarazod
