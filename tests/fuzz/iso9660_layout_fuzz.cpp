// Layout against arbitrary trees: the input's bytes choose a tree (names of
// every length and script, some that Joliet cannot hold, folders of any
// size, deep chains), the engine lays it out in memory, and its own reader
// must find exactly that tree (under the engine's name mapping) in the
// Joliet tree and the same folders and file bytes in the primary one. Any
// difference aborts, so libFuzzer keeps the input.
#include <iso9660/image.h>
#include <iso9660/reader.h>
#include <iso9660/sector_source.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>

#include "iso/random_tree.h"
#include "iso/read_tree.h"

namespace {

void Fail(const char* what, const std::string& detail) {
  fprintf(stderr, "%s: %s\n", what, detail.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  isotest::Draw draw(data, size);
  isotest::RandomShape shape;
  shape.max_file_bytes = 300;  // the layout is under test, not the copying
  shape.max_folders = 12;
  // Names may hold '\\', a separator to Tree::Lookup: nodes are kept by
  // the generator's paths instead.
  shape.unmappable = size > 0 && (data[0] & 2) != 0;
  iso9660::Tree tree;
  std::map<std::string, iso9660::Node*> folders{{"", tree.root()}};
  const isotest::TreeMap source = isotest::RandomTree(
      &draw, shape,
      [&](const std::string& parent, const std::string& name) {
        folders[parent.empty() ? name : parent + "/" + name] =
            folders[parent]->AddDirectory(name, {0, 0});
      },
      [&](const std::string& parent, const std::string& name, const std::string& bytes) {
        folders[parent]->AddFile(name, std::make_shared<iso9660::MemorySource>(bytes), {0, 0});
      });
  iso9660::ImageOptions options;
  options.iso.omit_version = (size > 0 && (data[0] & 1) != 0);
  options.joliet.max_length = 107;
  const isotest::TreeMap expected = isotest::JolietView(source, options.joliet);
  iso9660::Status status;
  auto image = iso9660::Image::Create(tree, options, &status);
  if (!image) Fail("layout", status.ToString());
  iso9660::ImageStream stream(image);
  std::string bytes(static_cast<size_t>(stream.size()), '\0');
  status = stream.Read(0, &bytes[0], bytes.size());
  if (!status.ok()) Fail("image bytes", status.ToString());
  for (bool joliet : {true, false}) {
    iso9660::ReaderOptions reader_options;
    reader_options.prefer_joliet = joliet;
    auto reader = iso9660::Reader::Open(iso9660::MemorySectors(bytes.data(), bytes.size()),
                                        reader_options, &status);
    if (!reader) Fail("open", status.ToString());
    isotest::TreeMap seen;
    std::string error;
    if (!isotest::ReadTree(reader.get(), &seen, &error)) Fail("walk", error);
    const std::string difference = joliet ? isotest::FirstDifference(expected, seen)
                                          : isotest::FirstDifferenceIgnoringNames(expected, seen);
    if (!difference.empty()) Fail(joliet ? "Joliet tree" : "primary tree", difference);
  }
  return 0;
}
