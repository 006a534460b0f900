// The image reader against arbitrary bytes: opening, walking both trees,
// looking names up and reading every file must end in a status, never in
// a crash, a hang or a read outside the input.
#include <iso9660/reader.h>
#include <iso9660/sector_source.h>

#include <stddef.h>
#include <stdint.h>

namespace {

void Exercise(const uint8_t* data, size_t size, bool joliet) {
  iso9660::ReaderOptions options;
  options.prefer_joliet = joliet;
  options.max_directory_bytes = 1 << 20;
  iso9660::Status status;
  auto reader = iso9660::Reader::Open(iso9660::MemorySectors(data, size),
                                      options, &status);
  if (!reader) return;
  std::vector<uint8_t> buffer(8192);
  int budget = 2000;  // entries visited per input
  std::string some_path;
  reader->Walk(
      reader->root(),
      [&](const std::string& path, const iso9660::Entry& entry) {
        if (--budget < 0) return false;
        if (some_path.empty()) some_path = path;
        if (!entry.is_directory) {
          size_t got = 0;
          reader->ReadFile(entry, 0, buffer.data(), buffer.size(), &got);
          if (entry.size > 3000) {
            reader->ReadFile(entry, entry.size - 3000, buffer.data(),
                             buffer.size(), &got);
          }
        }
        return true;
      },
      32);
  iso9660::Entry entry;
  reader->Lookup(some_path, true, &entry);
  reader->Lookup("../A/./b.", true, &entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (8u << 20)) return 0;
  Exercise(data, size, true);
  Exercise(data, size, false);
  return 0;
}
