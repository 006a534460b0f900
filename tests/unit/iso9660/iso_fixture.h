// Helpers shared by the engine's tests: small trees, whole images in
// memory, and a reader over them.
#ifndef ZARAZOD_TESTS_UNIT_ISO9660_ISO_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_ISO9660_ISO_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "iso9660/image.h"
#include "iso9660/reader.h"
#include "iso9660/tree.h"

namespace isotest {

inline iso9660::Timestamp At(int64_t seconds) { return {seconds, 0}; }

// A file of `bytes` in `dir`, dated 2020-01-02 03:04:05 UTC.
inline iso9660::Node* AddBytes(iso9660::Node* dir, const std::string& name,
                               const std::string& bytes) {
  iso9660::Status status;
  iso9660::Node* node = dir->AddFile(
      name, std::make_shared<iso9660::MemorySource>(bytes), At(1577934245),
      &status);
  // EXPECT records a failure without ending the test, so the node is handed back whatever the
  // status is.
  EXPECT_TRUE(status.ok()) << status.ToString();
  return node;
}

// Deterministic bytes that differ at every offset of interest.
inline std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. Tests can call Pattern
  // again for the expected data, and a shorter pattern is a prefix of a longer one with the same
  // seed.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// Options as the image builder asks for them.
inline iso9660::ImageOptions BuilderOptions() {
  iso9660::ImageOptions o;
  o.iso.max_length = 31;
  o.iso.omit_version = true;
  // The dot is forced in the primary tree but not in the Joliet one: a file README is recorded as
  // "README." in the first and "README" in the second.
  o.iso.force_dot = true;
  o.joliet.enabled = true;
  o.joliet.max_length = 107;
  o.joliet.force_dot = false;
  o.joliet.volume_id = "Vol Name";
  // Fixed times keep the image bytes the same from run to run; 1700000000 is 2023-11-14 22:13:20
  // UTC, which the descriptor test spells out.
  o.creation_time = At(1700000000);
  o.modification_time = At(1700000000);
  return o;
}

// On failure the test is marked failed but goes on, and the result is null; tests that expect
// Create to fail call it directly.
inline std::shared_ptr<const iso9660::Image> Layout(
    const iso9660::Tree& tree, const iso9660::ImageOptions& options) {
  iso9660::Status status;
  auto image = iso9660::Image::Create(tree, options, &status);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return image;
}

// Holds the whole image in one string, so it suits small images. The 4 GiB test reads chosen
// ranges of the stream instead.
inline std::string AllBytes(std::shared_ptr<const iso9660::Image> image) {
  iso9660::ImageStream stream(image);
  std::string bytes(static_cast<size_t>(stream.size()), '\0');
  iso9660::Status status = stream.Read(0, &bytes[0], bytes.size());
  EXPECT_TRUE(status.ok()) << status.ToString();
  return bytes;
}

// With joliet false the reader uses the primary tree, whose names are the mangled ones such as
// "A_B.TXT".
inline std::unique_ptr<iso9660::Reader> ReaderOf(const std::string& bytes,
                                                 bool joliet = true) {
  iso9660::ReaderOptions options;
  options.prefer_joliet = joliet;
  iso9660::Status status;
  auto reader = iso9660::Reader::Open(
      iso9660::MemorySectors(bytes.data(), bytes.size()), options, &status);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return reader;
}

// Names of a directory's entries, in recorded order.
inline std::vector<std::string> Names(iso9660::Reader* reader,
                                      const std::string& path) {
  iso9660::Entry dir;
  iso9660::Status status = reader->Lookup(path, true, &dir);
  EXPECT_TRUE(status.ok()) << path << ": " << status.ToString();
  std::vector<iso9660::Entry> entries;
  status = reader->List(dir, &entries);
  EXPECT_TRUE(status.ok()) << status.ToString();
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// The lookup ignores case, so a primary-tree file can be asked for by its source spelling. The
// buffer is sized from the entry and the count read must match it; an empty file gives an empty
// string.
inline std::string FileBytes(iso9660::Reader* reader, const std::string& path) {
  iso9660::Entry entry;
  iso9660::Status status = reader->Lookup(path, true, &entry);
  EXPECT_TRUE(status.ok()) << path << ": " << status.ToString();
  std::string bytes(static_cast<size_t>(entry.size), '\0');
  size_t got = 0;
  status = reader->ReadFile(entry, 0, &bytes[0], bytes.size(), &got);
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(got, bytes.size());
  return bytes;
}

}  // namespace isotest

#endif  // ZARAZOD_TESTS_UNIT_ISO9660_ISO_FIXTURE_H_
