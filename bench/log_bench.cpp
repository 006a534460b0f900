// Log lines per second: CQVLog in its default mode and in forced-flush
// mode, against the same lines through fprintf + fflush to a FILE, all in
// this run. Prints "ratio ..." lines (throughput of the log / throughput of
// the peer; above 1 the log is faster) for bench/run_all.sh.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zarazod/qvlog.h>

namespace {

// A folder of its own for the files of this run, removed at the end.
class BenchFolder {
 public:
  BenchFolder() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zzbench.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~BenchFolder() {
    for (const std::string& file : files_) unlink(file.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  // A file name in the folder, removed with it.
  std::string Track(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

std::wstring WindowsPath(const std::string& posix) {
  std::wstring out = L"C:";
  for (char c : posix) out += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return out;
}

// A typical line: a result code, a drive and a count.
constexpr const wchar_t kFormat[] = L"CQVIMAPIWriter::BurnISOImage Write Error:0x%08x \"%s\" sector %d";
constexpr const char kNarrowFormat[] =
    "[%s] Info:    CQVIMAPIWriter::BurnISOImage Write Error:0x%08x \"%s\" sector %d\r\n";

void LogLines(benchmark::State& state, bool forced_flush) {
  static int run = 0;
  const std::string base = Folder().path() + "/log" + std::to_string(++run);
  auto log = std::make_unique<qvlib::CQVLog>();
  log->SetLevel(0x3F);
  log->SetPath(WindowsPath(base).c_str());
  log->m_flush = forced_flush ? 1 : 0;
  log->m_savedFlush = log->m_flush;
  if (!log->Open(false, false)) {
    state.SkipWithError("the log cannot be opened");
    return;
  }
  int sector = 0;
  for (auto _ : state) {
    if (!log->LogInfo(kFormat, 0x80004005u, L"E_FAIL", ++sector)) {
      state.SkipWithError("a line was not written");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  std::string file;
  for (wchar_t c : log->GetFileName().str().substr(2)) file += c == L'\\' ? '/' : static_cast<char>(c);
  log.reset();
  unlink(file.c_str());
}

void BM_LogDefault(benchmark::State& state) { LogLines(state, false); }
void BM_LogForcedFlush(benchmark::State& state) { LogLines(state, true); }

// The peer: the same line, narrow, stamped with the local time of the
// second (recomputed only when the second changes, as the log does),
// through stdio and flushed after each line.
void BM_Fprintf(benchmark::State& state) {
  const std::string path = Folder().Track("peer.log");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    state.SkipWithError("the peer's file cannot be opened");
    return;
  }
  time_t stamped = -1;
  char stamp[32] = "";
  int sector = 0;
  for (auto _ : state) {
    time_t now = time(nullptr);
    if (now != stamped) {
      struct tm local;
      localtime_r(&now, &local);
      strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
      stamped = now;
    }
    std::fprintf(file, kNarrowFormat, stamp, 0x80004005u, "E_FAIL", ++sector);
    std::fflush(file);
  }
  state.SetItemsProcessed(state.iterations());
  std::fclose(file);
}

BENCHMARK(BM_Fprintf);
BENCHMARK(BM_LogDefault);
BENCHMARK(BM_LogForcedFlush);

// Keeps the console output and notes each benchmark's lines per second.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end() && !run.error_occurred) {
        rates_[run.benchmark_name()] = it->second.value;
      }
    }
  }
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> rates_;
};

void PrintRatio(const char* what, double rate, double peer) {
  if (rate <= 0 || peer <= 0) {
    std::printf("ratio %s: not measured\n", what);
    return;
  }
  std::printf("ratio %s: %.2f (%.0f vs %.0f lines/s)\n", what, rate / peer, rate, peer);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double peer = reporter.Rate("BM_Fprintf");
  PrintRatio("log default / fprintf+fflush", reporter.Rate("BM_LogDefault"), peer);
  PrintRatio("log forced-flush / fprintf+fflush", reporter.Rate("BM_LogForcedFlush"), peer);
  return 0;
}
