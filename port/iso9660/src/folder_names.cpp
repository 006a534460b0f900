// Names of one folder's entries in each tree, unique within the folder.
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "iso9660/names.h"

namespace iso9660 {
namespace {

// Longest identifiers a 255-byte directory record carries, with room for
// the version suffix and the pad byte.
constexpr int kMaxIsoLength = 207;
constexpr int kMaxJolietLength = 108;

// Makes names unique within one directory by a decimal suffix on the base
// name, cut so that the whole stays within max_length. Clashing names are
// resolved in the order of their source names, so the same tree always
// gives the same names; the next suffix per clashing name is remembered, so
// that thousands of clashes stay linear. The names handed out are kept by
// the caller, where they stay put (Claim); the set of taken names only
// points at them: a folder of 200,000 entries would otherwise hold every
// name twice more while it is named.
template <typename Str>
class Uniquifier {
 public:
  using View = std::basic_string_view<typename Str::value_type>;

  Uniquifier(size_t max_length, bool split_extension)
      : max_length_(max_length), split_extension_(split_extension) {}

  // A name for `wanted` that no claimed name has.
  Str Take(Str wanted, bool is_directory) {
    if (taken_.count(View(wanted)) == 0) return wanted;
    size_t dot = Str::npos;
    if (split_extension_ && !is_directory) dot = wanted.rfind('.');
    const Str base = dot == Str::npos ? wanted : wanted.substr(0, dot);
    Str ext = dot == Str::npos ? Str() : wanted.substr(dot);
    unsigned& next = next_suffix_[wanted];
    for (;;) {
      const std::string digits = std::to_string(++next);
      if (ext.size() + digits.size() + 1 > max_length_) {
        ext.resize(max_length_ > digits.size() + 1
                       ? max_length_ - digits.size() - 1
                       : 0);
      }
      const size_t used = ext.size() + digits.size();
      const size_t room = max_length_ > used ? max_length_ - used : 0;
      Str candidate = base.substr(0, std::min(room, base.size()));
      if constexpr (std::is_same<Str, std::u16string>::value) {
        // Never leave half of a surrogate pair before the suffix.
        if (!candidate.empty() && candidate.back() >= 0xD800 &&
            candidate.back() <= 0xDBFF) {
          candidate.pop_back();
        }
      }
      for (char d : digits) candidate.push_back(static_cast<typename Str::value_type>(d));
      candidate += ext;
      if (taken_.count(View(candidate)) == 0) return candidate;
    }
  }
  // Marks a name Take gave as taken. `name` must stay where it is, unchanged,
  // for as long as this object is used.
  void Claim(const Str& name) { taken_.insert(View(name)); }

 private:
  const size_t max_length_;
  const bool split_extension_;
  std::unordered_set<View> taken_;
  std::unordered_map<Str, unsigned> next_suffix_;
};

// Maps every name, then hands out the results: names the mapping leaves as
// they are first, so that a mapped name can never take the name a file has
// of its own (x:1 becoming x_1 beside a real x_1), then the mapped ones.
// Within each group the order is that of the source names, so the same
// folder always gives the same names, whatever order its entries come in.
template <typename Str, typename Map>
std::vector<Str> FolderNames(const std::vector<FolderEntryName>& entries, size_t max_length,
                             const Map& map) {
  std::vector<Str> wanted(entries.size());
  std::vector<char> kept(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    bool same = false;
    wanted[i] = map(entries[i], &same);
    kept[i] = same;
  }
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (kept[a] != kept[b]) return kept[a] != 0;
    return entries[a].source < entries[b].source;
  });
  // Each wanted name is replaced by the one it gets, in place: the vector
  // never grows, so no claimed name moves while the uniquifier points at it.
  Uniquifier<Str> names(max_length, true);
  for (size_t i : order) {
    wanted[i] = names.Take(std::move(wanted[i]), entries[i].is_directory);
    names.Claim(wanted[i]);
  }
  return wanted;
}

}  // namespace

std::vector<std::string> IsoFolderNames(const std::vector<FolderEntryName>& entries,
                                        const IsoNamePolicy& policy) {
  IsoNamePolicy iso = policy;
  iso.max_length = std::min(std::max(iso.max_length, 3), kMaxIsoLength);
  return FolderNames<std::string>(
      entries, static_cast<size_t>(iso.max_length),
      [&iso](const FolderEntryName& entry, bool* kept) {
        std::string name = IsoName(entry.source, entry.is_directory, iso);
        *kept = name == entry.source;
        return name;
      });
}

std::vector<std::u16string> JolietFolderNames(const std::vector<FolderEntryName>& entries,
                                              const JolietOptions& options) {
  JolietOptions jol = options;
  jol.max_length = std::min(std::max(jol.max_length, 8), kMaxJolietLength);
  return FolderNames<std::u16string>(
      entries, static_cast<size_t>(jol.max_length),
      [&jol](const FolderEntryName& entry, bool* kept) {
        std::u16string name = JolietName(entry.source, entry.is_directory, jol);
        *kept = name == Utf8ToUtf16(entry.source);
        return name;
      });
}

}  // namespace iso9660
