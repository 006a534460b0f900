// The engine on its own, without disks: laying out 20,000 files in 500
// folders, and producing an image's bytes through ImageStream against a
// plain memcpy of the same bytes (the limit a lazy stream can reach).
// Prints "ratio ..." lines (stream throughput / memcpy throughput) for
// bench/run_all.sh.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iso9660/image.h"
#include "iso9660/tree.h"

namespace {

std::unique_ptr<iso9660::Tree> SmallFilesTree() {
  auto tree = std::make_unique<iso9660::Tree>();
  for (int d = 0; d < 500; ++d) {
    iso9660::Node* dir = tree->root()->AddDirectory("folder " + std::to_string(d), {0, 0});
    for (int f = 0; f < 40; ++f) {
      dir->AddFile("file number " + std::to_string(f) + " of the folder.dat",
                   std::make_shared<iso9660::MemorySource>(
                       std::string(1000 + (d * 40 + f) % 7000, static_cast<char>(f))),
                   {1700000000, 0});
    }
  }
  return tree;
}

iso9660::ImageOptions Options() {
  iso9660::ImageOptions o;
  o.iso.omit_version = true;
  o.joliet.max_length = 107;
  o.joliet.force_dot = true;
  return o;
}

void BM_Layout20000Files(benchmark::State& state) {
  auto tree = SmallFilesTree();
  for (auto _ : state) {
    iso9660::Status status;
    auto image = iso9660::Image::Create(*tree, Options(), &status);
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_Layout20000Files)->Unit(benchmark::kMillisecond);

double SecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the whole image in 64 KiB pieces, as a disc writer asks for it.
void ReportStreamRatio() {
  auto tree = SmallFilesTree();
  iso9660::Status status;
  auto image = iso9660::Image::Create(*tree, Options(), &status);
  const size_t total = static_cast<size_t>(image->size_bytes());
  std::vector<char> whole(total), out(64 * 1024);
  iso9660::ImageStream(image).Read(0, whole.data(), total);
  double best_stream = 1e9, best_copy = 1e9;
  for (int round = 0; round < 5; ++round) {
    best_stream = std::min(best_stream, SecondsOf([&] {
      iso9660::ImageStream stream(image);
      for (size_t at = 0; at < total; at += out.size()) {
        stream.Read(at, out.data(), std::min(out.size(), total - at));
        benchmark::DoNotOptimize(out.data());
      }
    }));
    best_copy = std::min(best_copy, SecondsOf([&] {
      for (size_t at = 0; at < total; at += out.size()) {
        memcpy(out.data(), whole.data() + at, std::min(out.size(), total - at));
        benchmark::DoNotOptimize(out.data());
      }
    }));
  }
  printf("image stream %.0f MB/s, memcpy %.0f MB/s\n", total / best_stream / 1e6,
         total / best_copy / 1e6);
  printf("ratio iso9660_stream_vs_memcpy %.2f\n", best_copy / best_stream);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  ReportStreamRatio();
  return 0;
}
