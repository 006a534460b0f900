/*
 * Turns writer events into JSON objects or, in the text modes, into lines and an in-place bar.
 * OnEvent copies the record, takes lock_ and hands the copy to PrintJson or PrintText; PrintText
 * follows the current phase_ and draws with Line, Bar and Status, which share bar_open_ and
 * last_bar_. The public calls that print take lock_ themselves and the private ones expect it
 * held, so a private method must not call Say or Warn: the mutex is not recursive. Renamed and
 * left-out sources add up during the events until SaySourceSummary reports them.
 */
#include "progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <zarazod/qvposixpath.h>
#include <zarazod/qvwriterevent.h>

#include "event_files.h"
#include "names.h"

namespace zarazod {
namespace {

using qvlib::WriterEventInfo;

// Minutes are not folded into hours: 125 gives "2:05" and 3725 gives "62:05". A negative time
// counts as 0.
std::string Duration(long long seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

// Events whose record carries a wide text of nTotal characters at nCurrent.
bool CarriesText(int event, const WriterEventInfo& info) {
  // The image build counts only when aborted: while it runs, nCurrent and nTotal are sector
  // numbers, and EventText would read such a number as an address. An event added here must carry
  // a text in both fields.
  return (event == qvlib::WRITER_EVENT_BUILD_ISO &&
          info.nStatus == qvlib::WRITER_PHASE_ABORTED) ||
         event == qvlib::WRITER_EVENT_NAME_CHANGED || event == qvlib::WRITER_EVENT_LEFT_OUT ||
         event == qvlib::WRITER_EVENT_SOURCE_UNREADABLE ||
         event == qvlib::WRITER_EVENT_SOURCES_TOO_LARGE ||
         event == qvlib::WRITER_EVENT_VERIFY_FILE;
}

// The text an event carries: nTotal wide characters at nCurrent.
std::wstring EventText(const WriterEventInfo& info) {
  // A null address or a length of 0 or less gives an empty text; a negative length cast to size_t
  // would ask for a huge string.
  if (info.nCurrent == 0 || info.nTotal <= 0) return std::wstring();
  const wchar_t* text = reinterpret_cast<const wchar_t*>(info.nCurrent);
  return std::wstring(text, static_cast<size_t>(info.nTotal));
}

std::string BuilderMessage(const WriterEventInfo& info) {
  return qvlib::posixpath::Utf8FromWide(EventText(info));
}

// The file fields of an event that names files, each after a comma.
std::string JsonFiles(int event, const WriterEventInfo& info) {
  // Each field brings its own leading comma so that PrintJson can append the result straight after
  // "message"; an empty field is dropped, and on_disc appears only when true.
  const EventFiles files = FilesOfEvent(event, EventText(info));
  std::string fields;
  if (!files.file.empty()) fields += ",\"file\":" + JsonString(files.file);
  if (!files.disc_name.empty()) fields += ",\"disc_name\":" + JsonString(files.disc_name);
  if (!files.reason.empty()) fields += ",\"reason\":" + JsonString(files.reason);
  if (files.on_disc) fields += ",\"on_disc\":true";
  return fields;
}

}  // namespace

// Returns the text with its quotes. Bytes from 0x80 up pass through unchanged, so UTF-8 stays
// UTF-8; the loop variable is unsigned because as signed chars those bytes would be below 0x20 and
// be escaped.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void ProgressPrinter::SetWriteBytes(long long bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  write_bytes_ = bytes;
}

std::string ProgressPrinter::WriteAmount(long long percent) const {
  if (write_bytes_ <= 0) return std::string();
  const double mb = 1000.0 * 1000.0;
  const double written = static_cast<double>(write_bytes_) * static_cast<double>(percent) / 100.0;
  char text[96];
  int n = std::snprintf(text, sizeof text, "%.1f of %.1f MB", written / mb,
                        static_cast<double>(write_bytes_) / mb);
  // The drive's own times are whole seconds and 0 on a fast write, so the
  // rate comes from the tool's clock, once there is enough time to divide by.
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - write_start_).count();
  // n is the length snprintf wanted, so it is checked against the buffer before the rate is
  // appended at text + n; in the first half second the amount stands alone.
  if (elapsed >= 0.5 && n > 0 && static_cast<size_t>(n) < sizeof text) {
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %.1f MB/s",
                  written / mb / elapsed);
  }
  return text;
}

void ProgressPrinter::SetDrive(wchar_t letter) {
  std::lock_guard<std::mutex> hold(lock_);
  drive_ = letter ? std::string(1, static_cast<char>(letter)) + ":" : "the drive";
}

void ProgressPrinter::SetImage(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  image_ = path;
}

int ProgressPrinter::OnEvent(int nEvent, WriterEventInfo* pInfo) {
  // A null record is treated as all zeros, so the printers below can read every field without a
  // check.
  WriterEventInfo info = {};
  if (pInfo != nullptr) info = *pInfo;
  std::lock_guard<std::mutex> hold(lock_);
  if (mode_ == OutputMode::kJson) {
    // The library asking for the callback is plumbing, not progress.
    if (nEvent != qvlib::WRITER_EVENT_GET_CALLBACK) PrintJson(nEvent, info);
  } else if (verbosity_ >= 0) {
    // Line ends an open bar, so with -v an event line breaks the bar and PrintText then draws it
    // afresh below.
    if (verbosity_ > 0 && nEvent != qvlib::WRITER_EVENT_GET_CALLBACK) {
      // A text's address means nothing to a reader; the text does.
      Line("event " + EventName(nEvent) + " " + PhaseName(info.nStatus) + " " +
           (CarriesText(nEvent, info) ? BuilderMessage(info)
                                      : std::to_string(static_cast<long long>(info.nCurrent)) +
                                            "/" + std::to_string(info.nTotal)));
    }
    PrintText(nEvent, info);
  }
  // A bar has no newline at its end and a pipe is buffered in blocks, so without the flush
  // progress would show late.
  std::fflush(stdout);
  return 0;
}

void ProgressPrinter::PrintJson(int event, const WriterEventInfo& info) {
  // PrintText, which counts these in the text modes, does not run in JSON mode; SaySourceSummary
  // needs the counts either way.
  if (event == qvlib::WRITER_EVENT_NAME_CHANGED) ++renamed_;
  if (event == qvlib::WRITER_EVENT_LEFT_OUT) ++left_out_;
  std::string object = "{\"event\":" + std::to_string(event) + ",\"name\":" +
                       JsonString(EventName(event)) + ",\"status\":" +
                       std::to_string(info.nStatus) + ",\"phase\":" +
                       JsonString(PhaseName(info.nStatus));
  if (CarriesText(event, info)) {
    object += ",\"message\":" + JsonString(BuilderMessage(info)) + JsonFiles(event, info);
  } else {
    object += ",\"current\":" + std::to_string(static_cast<long long>(info.nCurrent));
  }
  // A text's length is no total.
  if (!CarriesText(event, info)) object += ",\"total\":" + std::to_string(info.nTotal);
  if (event == qvlib::WRITER_EVENT_WRITE_PROGRESS) {
    object += ",\"remaining\":" + std::to_string(info.nRemainingTime) +
              ",\"total_time\":" + std::to_string(info.nTotalTime);
  }
  std::printf("%s}\n", object.c_str());
}

bool ProgressPrinter::Enter(Phase phase) {
  // Events of a phase that is already open change nothing, so the flags cleared below last for the
  // whole phase. The cases that finish a phase set phase_ to kNone; otherwise a second wait or
  // write in a row would not count as new.
  if (phase_ == phase) return false;
  EndBar();
  phase_ = phase;
  insert_asked_ = false;
  drive_wait_told_ = false;
  checks_ = 0;
  return true;
}

void ProgressPrinter::PrintText(int event, const WriterEventInfo& info) {
  // Between two events of the same phase only their first one is worth a
  // line: a progress record repeats what the line already said.
  bool repeat = event == last_event_ && info.nStatus == last_status_;
  // last_tenth_ is shared by writing, verifying and blanking; -1 matches no tenth, so the first
  // report, even 0%, gets its line.
  if (event == qvlib::WRITER_EVENT_BURN_ISO || event == qvlib::WRITER_EVENT_BURN_ON_THE_FLY) {
    last_tenth_ = -1;
    write_start_ = std::chrono::steady_clock::now();
  }
  last_event_ = event;
  last_status_ = info.nStatus;
  bool terminal = mode_ == OutputMode::kTerminal;
  switch (event) {
    case qvlib::WRITER_EVENT_WAIT_MEDIA:
      if (info.nStatus == qvlib::WRITER_PHASE_RUNNING) {
        // Enter stands first in the condition so that the phase changes even when an image is
        // being made and the line is left out.
        if (Enter(Phase::kWaiting) && image_.empty()) Line("waiting for a medium in " + drive_);
      } else if (info.nStatus == qvlib::WRITER_PHASE_ABORTED) {
        Line("waiting stopped");
        phase_ = Phase::kNone;
      } else if (info.nStatus == qvlib::WRITER_PHASE_FAILED) {
        Line("the medium in " + drive_ + " cannot be read");
        phase_ = Phase::kNone;
      } else if (info.nStatus == qvlib::WRITER_PHASE_DONE) {
        EndBar();
        phase_ = Phase::kNone;
      }
      break;
    case qvlib::WRITER_EVENT_IS_MEDIA_IN:
      // On a terminal the wait shows that it is alive: one check a second.
      if (terminal && phase_ == Phase::kWaiting && insert_asked_ &&
          info.nStatus == qvlib::WRITER_PHASE_DONE) {
        ++checks_;
        Status("waiting   no medium in " + drive_ + " yet (" + std::to_string(checks_) +
               (checks_ == 1 ? " check)" : " checks)"));
      }
      break;
    case qvlib::WRITER_EVENT_INSERT_MEDIA:
      if (!insert_asked_) {
        insert_asked_ = true;
        Line("no medium in " + drive_ + "; insert a disc and close the tray (Ctrl-C stops)");
      }
      break;
    case qvlib::WRITER_EVENT_MEDIA_PRESENT:
      Line("medium inserted in " + drive_);
      break;
    case qvlib::WRITER_EVENT_BUILD_ISO:
      if (info.nStatus == qvlib::WRITER_PHASE_BEGIN) {
        Enter(Phase::kBuilding);
        Line("building the image");
      } else if (info.nStatus == qvlib::WRITER_PHASE_RUNNING) {
        // The image's sectors are what its write then carries.
        if (info.nTotal > 0) write_bytes_ = static_cast<long long>(info.nTotal) * 2048;
        if (terminal) {
          Bar("building", info.nCurrent, info.nTotal,
              std::to_string(static_cast<long long>(info.nCurrent)) + "/" +
                  std::to_string(info.nTotal) + " sectors");
        } else if (!repeat) {
          Line("building the image: " + std::to_string(info.nTotal) + " sectors");
        }
      } else if (info.nStatus == qvlib::WRITER_PHASE_ABORTED) {
        std::string message = BuilderMessage(info);
        Line(message.empty() ? "image building stopped" : "image builder: " + message);
      } else if (info.nStatus == qvlib::WRITER_PHASE_DONE) {
        EndBar();
        phase_ = Phase::kNone;
      }
      break;
    case qvlib::WRITER_EVENT_BURN_ISO:
    case qvlib::WRITER_EVENT_BURN_ON_THE_FLY:
      if (info.nStatus == qvlib::WRITER_PHASE_BEGIN) {
        Enter(Phase::kWriting);
        if (!image_.empty()) {
          Line("writing " + image_);
        } else {
          Line(event == qvlib::WRITER_EVENT_BURN_ISO ? "writing the image to " + drive_
                                                     : "writing to " + drive_ + " on the fly");
        }
      } else if (info.nStatus == qvlib::WRITER_PHASE_ABORTED) {
        Line("writing cancelled");
      } else if (info.nStatus == qvlib::WRITER_PHASE_DONE) {
        EndBar();
        phase_ = Phase::kNone;
      }
      break;
    case qvlib::WRITER_EVENT_WRITE_PROGRESS:
      if (info.nStatus == qvlib::WRITER_PHASE_RUNNING) {
        const long long current = static_cast<long long>(info.nCurrent);
        std::string percent = std::to_string(current) + "%";
        std::string amount = WriteAmount(current);
        if (terminal) {
          Bar("writing", info.nCurrent, info.nTotal > 0 ? info.nTotal : 100,
              percent + (amount.empty() ? "" : "  " + amount) + "  " +
                  Duration(info.nRemainingTime) + " left");
        } else if (current / 10 != last_tenth_) {
          // A line per tenth at least, so a log or a pipe shows the write
          // moving.
          last_tenth_ = current / 10;
          Line("writing: " + percent + (amount.empty() ? "" : ", " + amount));
        }
      } else if (info.nStatus == qvlib::WRITER_PHASE_FINALIZING) {
        if (!repeat) Line(image_.empty() ? "closing the disc" : "closing the image");
      } else if (info.nStatus == qvlib::WRITER_PHASE_ABORTED) {
        Line("writing cancelled at " + std::to_string(static_cast<long long>(info.nCurrent)) + "%");
      }
      break;
    case qvlib::WRITER_EVENT_VERIFY_WAIT_DRIVE:
      // This wait and the check itself share one phase, so the Enter of a WRITER_EVENT_VERIFY that
      // follows does not clear drive_wait_told_.
      Enter(Phase::kVerifying);
      if (!drive_wait_told_) {
        drive_wait_told_ = true;
        if (image_.empty()) Line("waiting for " + drive_ + " to answer");
      }
      break;
    case qvlib::WRITER_EVENT_VERIFY:
      Enter(Phase::kVerifying);
      if (info.nStatus == qvlib::WRITER_PHASE_BEGIN) {
        // Kept because a failure's nTotal holds a finding, not the number of files; the name is
        // cleared so that a failure in this check does not show one from an earlier check.
        verify_total_ = info.nTotal;
        verify_file_.clear();
        last_tenth_ = -1;
        Line("verifying " + std::to_string(info.nTotal) + " files");
      } else if (info.nStatus == qvlib::WRITER_PHASE_RUNNING) {
        std::string count = std::to_string(static_cast<long long>(info.nCurrent)) + " of " +
                            std::to_string(info.nTotal) + " files";
        // 7 of 25 files gives 70 / 25 = 2, the third tenth. Multiplying before dividing matters: 7
        // / 25 alone is 0 in integers.
        const long long tenth =
            info.nTotal > 0 ? static_cast<long long>(info.nCurrent) * 10 / info.nTotal : 0;
        if (terminal) {
          Bar("verifying", info.nCurrent, info.nTotal, count);
        } else if (tenth != last_tenth_) {
          // A line per tenth, as for the write: each file's own event comes
          // between two counts, so a line per count was a line per file.
          last_tenth_ = tenth;
          Line("verifying: " + count);
        }
      } else if (info.nStatus == qvlib::WRITER_PHASE_FAILED) {
        // A failure's total is the verifier's finding, not the file count:
        // 1 for a file missing, 0 for contents that differ. A failure
        // before the count began (a source that cannot be read) has no
        // count to place it in.
        std::string where = "verification error at file " +
                            std::to_string(static_cast<long long>(info.nCurrent) + 1);
        // nCurrent counts from 0, hence the 1 added: 6 with a total of 25 gives "file 7 of 25",
        // followed by the name the last WRITER_EVENT_VERIFY_FILE left, when there is one.
        if (verify_total_ > 0) where += " of " + std::to_string(verify_total_);
        if (!verify_file_.empty()) where += " (" + verify_file_ + ")";
        Line(where + (info.nTotal == 1 ? ": a file is missing on the disc or cannot be read"
                                       : ": a file's contents differ from its source (CRC-32)"));
      } else if (info.nStatus == qvlib::WRITER_PHASE_DONE) {
        EndBar();
        phase_ = Phase::kNone;
      }
      break;
    case qvlib::WRITER_EVENT_ERASE:
      if (info.nStatus == qvlib::WRITER_PHASE_BEGIN) {
        Enter(Phase::kErasing);
        last_tenth_ = -1;
        Line("blanking the disc in " + drive_);
      } else if (info.nStatus == qvlib::WRITER_PHASE_RUNNING) {
        // The drive tells seconds; the share done follows from them once
        // it has said how long the whole takes.
        const long long elapsed = static_cast<long long>(info.nCurrent);
        // 30 of 120 seconds gives 25. The cap holds the share at 100 when the drive takes longer
        // than it said.
        const long long percent = info.nTotal > 0 ? std::min(100LL, elapsed * 100 / info.nTotal) : 0;
        if (info.nTotal <= 0) {
          // Nothing to measure against yet.
        } else if (terminal) {
          Bar("blanking", percent, 100,
              std::to_string(percent) + "%  " + Duration(elapsed) + " of " +
                  (info.nTotal > 0 ? Duration(info.nTotal) : std::string("?")));
        } else if (percent / 10 != last_tenth_) {
          last_tenth_ = percent / 10;
          Line("blanking: " + std::to_string(percent) + "%");
        }
      } else {
        EndBar();
        phase_ = Phase::kNone;
      }
      break;
    case qvlib::WRITER_EVENT_VERIFY_FILE:
      {
        const EventFiles files = FilesOfEvent(event, EventText(info));
        verify_file_ = files.on_disc ? files.file + " on the disc" : files.file;
      }
      break;
    case qvlib::WRITER_EVENT_NAME_CHANGED:
      // Collected rather than printed, so an open bar is not broken up; SaySourceSummary lists the
      // findings later.
      ++renamed_;
      findings_.push_back(FindingLine(event, EventText(info)));
      break;
    case qvlib::WRITER_EVENT_LEFT_OUT:
      ++left_out_;
      findings_.push_back(FindingLine(event, EventText(info)));
      break;
    case qvlib::WRITER_EVENT_SOURCE_UNREADABLE:
    case qvlib::WRITER_EVENT_SOURCES_TOO_LARGE:
      EndBar();
      // Goes out at once and is not counted in the summary. At verbosity -1 OnEvent does not call
      // PrintText, so this line is dropped too.
      std::fprintf(stderr, "zarazod: %s\n", BuilderMessage(info).c_str());
      break;
    default:
      break;
  }
}

void ProgressPrinter::SaySourceSummary() {
  std::lock_guard<std::mutex> hold(lock_);
  if (renamed_ == 0 && left_out_ == 0) return;
  if (mode_ == OutputMode::kJson) {
    // The same counts as the text's line, beside the objects that name each.
    std::printf("{\"step\":\"sources\",\"renamed\":%lld,\"left_out\":%lld}\n", renamed_,
                left_out_);
    renamed_ = left_out_ = 0;
    findings_.clear();
    std::fflush(stdout);
    return;
  }
  if (verbosity_ < 0) {
    findings_.clear();
    return;
  }
  auto count = [](long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  Line(count(renamed_, "name", "names") + " changed for the disc, " +
       count(left_out_, "source", "sources") + " left out:");
  // Each by name, up to a screenful; the log names every one.
  constexpr size_t kNamed = 40;
  // 45 findings print 40 lines and then "and 5 more".
  for (size_t i = 0; i < findings_.size() && i < kNamed; ++i) Line("  " + findings_[i]);
  if (findings_.size() > kNamed) {
    Line("  and " + std::to_string(findings_.size() - kNamed) + " more (the log names each)");
  }
  renamed_ = left_out_ = 0;
  findings_.clear();
  std::fflush(stdout);
}

void ProgressPrinter::Line(const std::string& text) {
  EndBar();
  std::printf("%s\n", text.c_str());
}

void ProgressPrinter::Bar(const std::string& label, long long current, long long total,
                          const std::string& suffix) {
  constexpr int kWidth = 20;  // room for MB, MB/s and time in 80 columns
  if (total <= 0) total = 1;
  // The clamps keep filled between 0 and kWidth; outside that range one of the two lengths below
  // would turn negative and, as size_t, huge. 37 of 100 gives 7 marks and 13 blanks.
  if (current < 0) current = 0;
  if (current > total) current = total;
  int filled = static_cast<int>(current * kWidth / total);
  std::string bar = label;
  bar.resize(10, ' ');
  bar += "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(kWidth - filled), ' ') + "] " + suffix;
  // Redraw only what changed: the builder reports every few sectors.
  Status(bar);
}

void ProgressPrinter::Status(const std::string& text) {
  if (bar_open_ && text == last_bar_) return;
  // Returns to the start of the row and erases it, so a shorter text leaves no tail of the longer
  // one; no newline is written until EndBar.
  std::printf("\r\033[K%s", text.c_str());
  bar_open_ = true;
  last_bar_ = text;
}

void ProgressPrinter::EndBar() {
  // Does nothing without an open bar, so callers need not check the mode first.
  if (!bar_open_) return;
  std::printf("\n");
  bar_open_ = false;
  last_bar_.clear();
}

void ProgressPrinter::Say(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  if (mode_ == OutputMode::kJson || verbosity_ < 0) return;
  Line(text);
  std::fflush(stdout);
}

// detail goes into the object as it stands, after a comma: it must be finished JSON members, such
// as "count":3, with no outer braces. step and the result texts are quoted here.
void ProgressPrinter::Outcome(const std::string& step, HRESULT hr, const std::string& detail) {
  std::lock_guard<std::mutex> hold(lock_);
  if (mode_ != OutputMode::kJson) return;
  std::printf("{\"step\":%s,\"result\":%s,\"result_name\":%s%s%s}\n", JsonString(step).c_str(),
              JsonString(ResultHex(hr)).c_str(), JsonString(ResultName(hr)).c_str(),
              detail.empty() ? "" : ",", detail.c_str());
  std::fflush(stdout);
}

// The text is not checked or escaped; it must be one object without line breaks for readers that
// take one object per line.
void ProgressPrinter::Json(const std::string& object) {
  std::lock_guard<std::mutex> hold(lock_);
  if (mode_ != OutputMode::kJson) return;
  std::printf("%s\n", object.c_str());
  std::fflush(stdout);
}

void ProgressPrinter::Warn(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  EndBar();
  // Standard output is flushed before the error text, so the bar's closing newline reaches the
  // terminal first. This happens in every mode and at every verbosity.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace zarazod
