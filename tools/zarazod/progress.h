// The tool's receiver of writer events: a progress bar per phase on a
// terminal, one line per event phase otherwise, one JSON object per event
// for scripts. Also the channel for the tool's own lines, so that they
// never land in the middle of a bar.
//
// Thread-safe: events arrive on the thread that runs the writer's
// operation, cancellation notes on the tool's signal thread.
#ifndef ZARAZOD_TOOLS_ZARAZOD_PROGRESS_H_
#define ZARAZOD_TOOLS_ZARAZOD_PROGRESS_H_

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <zarazod/qvwritercallback.h>
#include <zarazod/wintypes.h>

namespace zarazod {

enum class OutputMode { kTerminal, kLines, kJson };

class ProgressPrinter final : public qvlib::CQVWriterCallBack {
 public:
  explicit ProgressPrinter(OutputMode mode) : mode_(mode) {}
  ProgressPrinter(const ProgressPrinter&) = delete;
  ProgressPrinter& operator=(const ProgressPrinter&) = delete;

  // The drive whose events follow, for the texts.
  void SetDrive(wchar_t letter);
  // The events that follow make the image file `path` through a drive of
  // the tool's own: the texts name the file and keep quiet about the drive.
  void SetImage(const std::string& path);
  // -q keeps only Warn's lines; -v adds a line for every event.
  void SetVerbosity(int verbosity) { verbosity_ = verbosity; }
  // The bytes the write puts on the disc, so that progress shows MB and
  // MB/s; 0 when unknown.
  void SetWriteBytes(long long bytes);

  int OnEvent(int nEvent, qvlib::WriterEventInfo* pInfo) override;

  // A line of the tool's own on standard output, in the text modes only.
  void Say(const std::string& text);
  // The result of one step of a command: a JSON object in JSON mode,
  // nothing otherwise (the text modes say it in words through Say).
  void Outcome(const std::string& step, HRESULT hr, const std::string& detail = "");
  // A JSON object the caller composed (JSON mode only), on its own line.
  void Json(const std::string& object);
  // A line on standard error (a failure, a cancellation), after ending a
  // bar in progress.
  void Warn(const std::string& text);
  // After a burn: how many sources went on the disc under another name
  // and how many were left out, when any: a line, or in JSON mode an
  // object {"step":"sources","renamed":N,"left_out":M} after the objects
  // that named each.
  void SaySourceSummary();

  OutputMode mode() const { return mode_; }

 private:
  enum class Phase { kNone, kWaiting, kBuilding, kWriting, kVerifying, kErasing };

  void PrintJson(int event, const qvlib::WriterEventInfo& info);
  void PrintText(int event, const qvlib::WriterEventInfo& info);
  // Enters `phase`; a phase entered anew prints its first line again.
  bool Enter(Phase phase);
  // Prints one line of text (ending a bar in progress first).
  void Line(const std::string& text);
  void Bar(const std::string& label, long long current, long long total,
           const std::string& suffix);
  // Redraws the line in place (terminal only).
  void Status(const std::string& text);
  void EndBar();
  // "12.3 of 45.6 MB, 7.8 MB/s" for `percent` of the write, empty when the
  // size is unknown.
  std::string WriteAmount(long long percent) const;

  const OutputMode mode_;
  std::mutex lock_;
  std::string drive_ = "the drive";
  std::string image_;
  Phase phase_ = Phase::kNone;
  int last_event_ = 0;
  LONG last_status_ = 0;
  bool insert_asked_ = false;
  bool drive_wait_told_ = false;
  long long checks_ = 0;
  long long renamed_ = 0;
  long long left_out_ = 0;
  // What the source events named, for the summary after the events.
  std::vector<std::string> findings_;
  bool bar_open_ = false;
  int verbosity_ = 0;  // -1 quiet, 0 normal, 1 verbose
  long long write_bytes_ = 0;
  long long verify_total_ = 0;  // files, from the verification's start
  std::string verify_file_;     // the file the verification named last
  long long last_tenth_ = -1;  // the last tenth of a write, blanking or check given a line
  std::chrono::steady_clock::time_point write_start_ = std::chrono::steady_clock::now();
  std::string last_bar_;
};

// Quotes a text for JSON.
std::string JsonString(const std::string& text);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_PROGRESS_H_
