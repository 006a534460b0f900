// drives, info, eject, close, lock, unlock, register, unregister.

#include <cstdio>

#include <zarazod/qvposixpath.h>

#include "commands.h"
#include "dry_run.h"
#include "medium_checks.h"
#include "host_system.h"
#include "names.h"
#include "session.h"

namespace zarazod {
namespace {

using qvlib::CQVWriter;

std::string Letter(const CQVWriter* writer) {
  return std::string(1, static_cast<char>(writer->m_cDriveLetter)) + ":";
}

// Pads to eight upper-case digits, so 0x1B becomes "0x0000001B". With the prefix and the
// terminator that takes 11 of the 16 bytes.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// The words go both into the JSON "tray" value and onto the page that info prints, so rewording
// one changes the JSON output too.
const char* TrayName(LONG id) {
  switch (id) {
    case qvlib::QV_TRAY_OPEN: return "open";
    case qvlib::QV_TRAY_CLOSED_EMPTY: return "closed, empty";
    case qvlib::QV_TRAY_CLOSED_LOADED: return "closed, loaded";
    case qvlib::QV_TRAY_LOCKED_EMPTY: return "locked, empty";
    case qvlib::QV_TRAY_LOCKED_LOADED: return "locked, loaded";
    default: return "unknown";
  }
}

// `query` and `info` keep their defaults when `present` is false. An S_OK in `query` therefore
// proves nothing by itself: test `present` first.
struct Medium {
  bool present = false;
  HRESULT query = S_OK;  // the media query's result when present
  qvlib::QVMediaInfo info = {0, 0};
};

// Asks the device, not the wait for media: a drive without a medium
// answers at once, and the tray does not move.
Medium ReadMedium(CQVWriter* writer) {
  Medium medium;
  medium.present = writer->IsMediaIn() >= 0;
  if (medium.present) medium.query = writer->GetMediaInfo(&medium.info);
  return medium;
}

// The tests run from the narrow to the broad. The in-use code is itself a negative HRESULT, so it
// has to be caught before the general failure test, or it would be reported as unreadable. The
// kind and status are named last, once the query is known to have succeeded.
std::string MediumText(const Medium& medium) {
  if (!medium.present) return "none";
  // E_IMAPI_RECORDER_LOCKED: another program (or drive object) is writing.
  if (medium.query == static_cast<HRESULT>(0xC0AA0210)) return "in use by another program";
  if (medium.query < 0) {
    return "unreadable: " + ResultWords(medium.query);
  }
  return MediaKindName(medium.info.dwMediaType) + ", " + MediaStatusName(medium.info.nMediaStatus);
}

// "capabilities  CD, DVD, ..." with the list broken between its items so
// that no line passes 80 columns; the continuation lines align under the
// first item.
std::string LabelledList(const std::string& indent, const std::string& label,
                         const std::string& list) {
  constexpr size_t kColumns = 80;
  std::string head = indent + label;
  // Pads the label to a 14-column field: "capabilities" has 12 letters and gets two spaces. A
  // label longer than 14 would be cut. The hand-spaced labels in RunInfo and CapacityText use the
  // same width, so change them together.
  head.resize(indent.size() + 14, ' ');
  std::string out = head, line = head;
  const std::string gap(head.size(), ' ');
  size_t start = 0;
  bool first = true;
  while (start < list.size()) {
    size_t comma = list.find(", ", start);
    // An item keeps its comma but not the space after it. For "CD, DVD" the first pass takes "CD,"
    // and moves `start` to 4; the second finds no further comma, takes "DVD" and ends the loop.
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                      : comma + 1 - start);
    start = comma == std::string::npos ? list.size() : comma + 2;
    std::string piece = first ? item : " " + item;
    // The separating space counts towards the width, so a line may fill exactly 80 columns. On a
    // break that space is dropped, which keeps the item aligned under the first one. An item is
    // not split, and the first stays beside the label whatever its length.
    if (!first && line.size() + piece.size() > kColumns) {
      out += "\n" + gap;
      line = gap;
      piece = item;
    }
    out += piece;
    line += piece;
    first = false;
  }
  return out;
}

// The capacity lines of `info`: the drive's count when it gives one, else
// the kind's nominal size, said as such.
std::string CapacityText(CQVWriter* writer, const qvlib::QVMediaInfo& info) {
  const MediumSpace space = ReadMediumSpace(writer, info);
  // With no size to tell, both lines are left out. The caller appends the result as it is, which
  // is why the text otherwise begins with a line break.
  if (space.total_bytes == 0) return std::string();
  // Zero free bytes has two readings: a written rewritable disc can still be burned with --force,
  // while other media have no room left.
  std::string free = space.free_bytes > 0 ? Megabytes(space.free_bytes)
                     : info.nMediaStatus == kWrittenRewritable
                         ? "none until overwritten (--force)"
                         : "none";
  return "\ncapacity      " + Megabytes(space.total_bytes) +
         (space.nominal ? " (a " + MediaKindName(info.dwMediaType) + "'s nominal size)" : "") +
         "\nfree          " + free;
}

std::string WriterJson(CQVWriter* writer, const Medium& medium) {
  std::string name = qvlib::posixpath::Utf8FromWide(writer->m_strName.GetString());
  // The letter stands here without the colon that Letter adds for the text output.
  std::string object = "{\"drive\":" + JsonString(std::string(1, static_cast<char>(
                                           writer->m_cDriveLetter))) +
                       ",\"name\":" + JsonString(name) +
                       ",\"capabilities\":" + JsonString(Hex(writer->m_dwCapabilities)) +
                       ",\"can_load\":" + (writer->m_bCanLoadMedia ? "true" : "false") +
                       ",\"tray\":" + JsonString(TrayName(writer->m_pTrayState->m_nId)) +
                       ",\"medium\":";
  // An empty drive gives "medium":null, and the brace closes the outer object.
  if (!medium.present) return object + "null}";
  // A medium whose query failed still gets an object rather than null. Its "result" holds the
  // query's HRESULT, and tells whether the other fields mean anything.
  object += "{\"type\":" + JsonString(Hex(medium.info.dwMediaType)) +
            ",\"kind\":" + JsonString(MediaKindName(medium.info.dwMediaType)) +
            ",\"status\":" + std::to_string(medium.info.nMediaStatus) +
            ",\"state\":" + JsonString(MediaStatusName(medium.info.nMediaStatus)) +
            ",\"result\":" + JsonString(ResultHex(medium.query)) + "}";
  return object + "}";
}

}  // namespace

// `*status` is written only when null is returned. A missing drive manager or a machine without
// writers gives kExitFailed; a letter that matches none of the existing writers is the user's
// mistake and gives kExitUsage. The pointer comes from `session`, so callers keep that object
// alive while they use the writer.
CQVWriter* PickWriter(Context& context, const Session& session, int* status) {
  if (session.created() < 0) {
    *status = Fail(context, "starting the drive manager", session.created(), kExitFailed);
    return nullptr;
  }
  CQVWriter* writer = session.Find(context.options.drive);
  if (writer != nullptr) return writer;
  if (session.writers().empty()) {
    *status = NoWriter(context);
  } else {
    *status = Complain(context,
                       std::string("no writer at ") + context.options.drive +
                           ": (writers: " + session.Letters() + ")",
                       kExitUsage);
  }
  return nullptr;
}

int RunDrives(Context& context) {
  Session session;
  if (session.created() < 0) {
    return Fail(context, "starting the drive manager", session.created(), kExitFailed);
  }
  // Having no writers is an answer, not a failure: the loop below then has nothing to do and the
  // status is still kExitOk.
  if (session.writers().empty()) {
    context.printer.Say(std::string("no writers found\n") + kNoWriterHint);
  }
  for (CQVWriter* writer : session.writers()) {
    if (writer == nullptr) continue;
    Medium medium = ReadMedium(writer);
    context.printer.Json(WriterJson(writer, medium));
    context.printer.Say(
        Letter(writer) + "  " + qvlib::posixpath::Utf8FromWide(writer->m_strName.GetString()) +
        "\n" + LabelledList("    ", "capabilities", CapabilityNames(writer->m_dwCapabilities)) +
        "\n    medium        " + MediumText(medium));
  }
  return kExitOk;
}

int RunInfo(Context& context) {
  Session session;
  int status = kExitOk;
  CQVWriter* writer = PickWriter(context, session, &status);
  if (writer == nullptr) return status;
  Medium medium = ReadMedium(writer);
  context.printer.Json(WriterJson(writer, medium));
  std::string text = "drive         " + Letter(writer) + "\nname          " +
                     qvlib::posixpath::Utf8FromWide(writer->m_strName.GetString()) +
                     "\n" + LabelledList("", "capabilities", CapabilityNames(writer->m_dwCapabilities)) +
                     "\ncan load      " + (writer->m_bCanLoadMedia ? "yes" : "no") +
                     "\ntray          " + TrayName(writer->m_pTrayState->m_nId) +
                     "\nmedium        " + MediumText(medium);
  // `info` is worth reading only after a successful query. An unreadable or busy medium is
  // described by MediumText alone, and the command still returns kExitOk.
  if (medium.present && medium.query >= 0) text += CapacityText(writer, medium.info);
  context.printer.Say(text);
  return kExitOk;
}

int RunTray(Context& context) {
  Session session;
  int status = kExitOk;
  CQVWriter* writer = PickWriter(context, session, &status);
  if (writer == nullptr) return status;
  std::string drive = Letter(writer);
  HRESULT hr = S_OK;
  switch (context.options.command) {
    case Command::kEject:
      hr = writer->OpenTray();
      if (hr < 0) return Fail(context, "opening the tray of " + drive, hr, kExitFailed);
      context.printer.Outcome("eject", hr);
      context.printer.Say(drive + " tray open");
      return kExitOk;
    case Command::kClose: {
      // `hr` does not decide the outcome here; the tray state read after the call does. `hr`
      // serves just to give the reason if the close failed.
      hr = writer->LoadTray();
      LONG tray = writer->m_pTrayState->m_nId;
      // LoadTray answers with the media check: an empty drive whose tray
      // closed fails it, which is no failure of the close.
      if (tray != qvlib::QV_TRAY_CLOSED_EMPTY && tray != qvlib::QV_TRAY_CLOSED_LOADED) {
        return Fail(context, "closing the tray of " + drive, hr, kExitFailed);
      }
      // Such a drive is sent nothing, and its open tray then answers as an
      // empty closed one does: only a medium found proves the tray shut.
      if (!writer->m_bCanLoadMedia && tray != 3) {
        return Complain(context, drive + " cannot close its tray by itself; push it in by hand",
                        kExitFailed);
      }
      // Reports S_OK instead of `hr`, which may hold the failed media check of an empty drive.
      context.printer.Outcome("close", S_OK);
      context.printer.Say(drive + (tray == qvlib::QV_TRAY_CLOSED_LOADED ? " tray closed, medium in" : " tray closed, no medium"));
      return kExitOk;
    }
    case Command::kLock:
      // The result is dropped because the test below goes by the tray state.
      writer->IsMediaIn();
      if (writer->m_pTrayState->m_nId != qvlib::QV_TRAY_CLOSED_LOADED) {
        return Complain(context, "cannot lock " + drive + ", which holds no medium", kExitFailed);
      }
      hr = writer->LockTray();
      if (hr < 0) return Fail(context, "locking " + drive, hr, kExitFailed);
      context.printer.Outcome("lock", hr);
      context.printer.Say(drive + " locked");
      return kExitOk;
    case Command::kUnlock:
      writer->IsMediaIn();
      // The tray states let only a locked tray be unlocked, and a new
      // writer has not locked it: lock it first, so that the drive hears
      // the unlock that ends any lock left behind.
      if (writer->m_pTrayState->m_nId == qvlib::QV_TRAY_CLOSED_LOADED) {
        hr = writer->LockTray();
        // The unlock is sent only if the lock succeeded, so `hr` holds the first failure of the
        // two.
        if (hr >= 0) hr = writer->UnlockTray();
        if (hr < 0) return Fail(context, "unlocking " + drive, hr, kExitFailed);
      }
      // In a tray state other than closed and loaded nothing was sent, `hr` is still the S_OK it
      // started with, and the command succeeds.
      context.printer.Outcome("unlock", hr);
      context.printer.Say(drive + " unlocked");
      return kExitOk;
    default:
      return kExitUsage;
  }
}

// Needs no Session, since it calls the module's entry point directly. A command other than
// kRegister is taken as unregister, so the caller must send just those two here.
int RunRegistration(Context& context) {
  bool registering = context.options.command == Command::kRegister;
  const char* entry = registering ? "DllRegisterServer" : "DllUnregisterServer";
  // Looked up in the module, as regsvr32 does with GetProcAddress.
  ModuleEntry function = FindModuleEntry(entry);
  if (function == nullptr) {
    return Complain(context, std::string("the module exports no ") + entry, kExitFailed);
  }
  HRESULT hr = function();
  if (hr < 0) return Fail(context, registering ? "registering the module" : "unregistering the module",
                          hr, kExitFailed);
  context.printer.Outcome(registering ? "register" : "unregister", hr);
  context.printer.Say(registering ? "module registered" : "module unregistered");
  return kExitOk;
}

}  // namespace zarazod
