// Turns what a user asks to burn (SOURCE[=DEST] as `cp -r` reads it) into
// the library's destination lists for Burn and for Verify.
//
// Each source lands on the disc as DEST\<its own name>; DEST is the root
// when not given. A folder written with a trailing slash stands for its
// entries, each of which lands in DEST under its own name (rsync's reading),
// so its contents fill DEST.
//
// The library takes a folder's destination differently in Burn and Verify:
// Burn wants the folder's own place on the disc (an image burn puts the
// contents there; an on-the-fly burn cuts the last component and puts the
// folder below under its own name, which comes to the same place), Verify
// wants the disc folder that contains it. For a file both want the disc
// folder that receives it. The plan holds both lists, built from the same
// entries, so what is burned is what is verified, for either method.
#ifndef ZARAZOD_TOOLS_ZARAZOD_BURN_PLAN_H_
#define ZARAZOD_TOOLS_ZARAZOD_BURN_PLAN_H_

#include <string>
#include <vector>

namespace zarazod {

struct BurnPlan {
  std::vector<std::wstring> burn_sources;
  std::vector<std::wstring> burn_destinations;
  std::vector<std::wstring> verify_sources;
  std::vector<std::wstring> verify_destinations;
  // POSIX path of the first item's source, for a default volume name.
  std::string first_name;
};

// "a/b", "\a\b\", "E:\a\b", "/" -> "\a\b", "\a\b", "\a\b", "\": backslashes,
// one leading, none trailing, a drive dropped, "." dropped, ".." never above
// the root.
std::wstring DiscFolder(const std::string& typed);

// `path` made absolute against `cwd` and lexically clean (no ".", no "..",
// no trailing or doubled "/"); `trailing`, when given, tells whether it was
// written with a trailing slash.
std::string CleanPath(const std::string& path, const std::string& cwd,
                      bool* trailing = nullptr);

// Builds the plan for `items`, resolving relative sources against `cwd`.
// A missing source, or nothing at all to burn, gives false and `error`.
bool MakeBurnPlan(const std::vector<std::string>& items, const std::string& cwd,
                  BurnPlan* plan, std::string* error);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_BURN_PLAN_H_
