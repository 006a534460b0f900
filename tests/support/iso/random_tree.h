// Random trees of the shapes that break directory layouts: names of every
// length up to Joliet's longest and of several scripts, folders with from
// none to hundreds of entries (so records fall at and around every sector
// boundary), empty folders and deep chains. Header-only and free of any test
// framework, so that unit tests, interop tests and fuzz targets share it.
//
// Each file's bytes start with its path, so a reader that reaches the right
// data through the wrong name, or the wrong data through the right name,
// is caught even in the primary tree, whose names are mangled.
#ifndef ZARAZOD_TESTS_SUPPORT_ISO_RANDOM_TREE_H_
#define ZARAZOD_TESTS_SUPPORT_ISO_RANDOM_TREE_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace isotest {

// Where the choices come from: a seeded generator, or a fuzzer's bytes
// (zeros once they run out, so every input gives a finite tree).
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  Draw(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // A value in [0, bound), bound > 0.
  uint32_t Below(uint32_t bound) {
    uint32_t v;
    if (data_ != nullptr) {
      v = 0;
      for (int i = 0; i < 3; ++i) v = (v << 8) | (pos_ < size_ ? data_[pos_++] : 0);
    } else {
      state_ ^= state_ >> 12;
      state_ ^= state_ << 25;
      state_ ^= state_ >> 27;
      v = static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
    }
    return v % bound;
  }

 private:
  uint64_t state_ = 0;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
};

struct RandomShape {
  // Joliet's own limit; longer names are the name mapping's business.
  int max_name_units = 107;
  int max_entries = 180;   // in one folder
  int max_depth = 12;
  int max_folders = 40;    // in the whole tree
  int max_file_bytes = 5000;
  // Characters a disc cannot hold as they are (* ? : ; \, characters above
  // U+FFFF) and names too long for Joliet; off when a test wants names that
  // every tree keeps unchanged.
  bool unmappable = false;
};

// The tree as a disc must show it: "a/b/" for a folder, "a/b/f" -> bytes.
using TreeMap = std::map<std::string, std::string>;

inline void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One name of `units` UTF-16 units at most (at least one character).
inline std::string RandomName(Draw* draw, int units, bool unmappable) {
  static const char32_t kLatin[] = {U'a', U'Z', U'0', U'-', U'_', U' ', U'+', U'(', U'é', U'ß'};
  static const char32_t kOthers[] = {U'Ж', U'λ', U'日', U'本', U'ü', U'€', U'ا', U'한'};
  static const char32_t kOdd[] = {U'*', U'?', U':', U';', U'\\', U'|', U'"', U'<',
                                  U'\U0001F600', U'\U00020000'};
  std::string name;
  int used = 0;
  while (used < units) {
    char32_t c;
    const uint32_t pick = draw->Below(20);
    if (unmappable && pick == 0) {
      c = kOdd[draw->Below(sizeof kOdd / sizeof kOdd[0])];
    } else if (pick < 4) {
      c = kOthers[draw->Below(sizeof kOthers / sizeof kOthers[0])];
    } else if (pick < 6) {
      c = kLatin[draw->Below(sizeof kLatin / sizeof kLatin[0])];
    } else if (pick == 6 && used > 0 && used + 4 < units) {
      c = U'.';
    } else {
      c = static_cast<char32_t>(U'a' + draw->Below(26));
    }
    const int cost = c >= 0x10000 ? 2 : 1;
    if (used + cost > units) break;
    AppendUtf8(c, &name);
    used += cost;
  }
  // Trailing dots and blanks are dropped by Windows paths, and a name of
  // dots alone is no name: keep away from both.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) name = "n";
  if (name[0] == '.' || name[0] == ' ') name[0] = 'n';
  return name;
}

// Builds a random tree through `add_folder(parent_path, name)` and
// `add_file(parent_path, name, bytes)` (parent "" for the root) and returns
// what a reader must find. Names are unique within a folder even when case
// is ignored, since Windows paths do not tell such names apart.
inline TreeMap RandomTree(
    Draw* draw, const RandomShape& shape,
    const std::function<void(const std::string&, const std::string&)>& add_folder,
    const std::function<void(const std::string&, const std::string&, const std::string&)>&
        add_file) {
  TreeMap tree;
  std::vector<std::pair<std::string, int>> pending{{"", 0}};  // folder, depth
  int folders = 0;
  while (!pending.empty()) {
    const auto [folder, depth] = pending.back();
    pending.pop_back();
    std::set<std::string> taken;
    const uint32_t kind = draw->Below(6);
    // Mostly small folders; some of hundreds, whose records span sectors.
    const int entries = kind == 0 ? 0
                        : kind < 4 ? static_cast<int>(draw->Below(12))
                                   : static_cast<int>(draw->Below(shape.max_entries + 1));
    // A deep chain now and then: one folder inside the next.
    const bool chain = depth > 0 && draw->Below(4) == 0;
    for (int i = 0; i < entries; ++i) {
      // Half the names at one length, so that folders fill sectors evenly
      // and boundaries are met at every offset.
      const int units = draw->Below(2) == 0
                            ? 1 + static_cast<int>(draw->Below(shape.max_name_units))
                            : 1 + static_cast<int>((depth * 37 + entries) %
                                                   shape.max_name_units);
      std::string name = RandomName(draw, shape.unmappable && draw->Below(8) == 0
                                              ? units + 20 : units,
                                    shape.unmappable);
      std::string key;
      for (char c : name) key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      if (!taken.insert(key).second) continue;
      const std::string path = folder.empty() ? name : folder + "/" + name;
      const bool make_folder = folders < shape.max_folders && depth < shape.max_depth &&
                               (chain ? i == 0 : draw->Below(10) == 0);
      if (make_folder) {
        ++folders;
        add_folder(folder, name);
        tree[path + "/"] = "";
        pending.push_back({path, depth + 1});
      } else {
        std::string bytes = path;
        const uint32_t extra = draw->Below(static_cast<uint32_t>(shape.max_file_bytes) + 1);
        for (uint32_t k = 0; k < extra; ++k) bytes.push_back(static_cast<char>(k * 31 + extra));
        add_file(folder, name, bytes);
        tree[path] = bytes;
      }
    }
  }
  return tree;
}

}  // namespace isotest

#endif  // ZARAZOD_TESTS_SUPPORT_ISO_RANDOM_TREE_H_
