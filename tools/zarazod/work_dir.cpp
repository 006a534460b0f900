#include "work_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace zarazod {

const std::string& WorkDir::path() {
  if (!path_.empty()) return path_;
  const char* tmpdir = getenv("TMPDIR");
  std::string base = !base_.empty() ? base_ : tmpdir && *tmpdir ? tmpdir : "/tmp";
  // Among the user's own files the folder keeps out of sight.
  std::string pattern = base + (base_.empty() ? "/zarazod.XXXXXX" : "/.zarazod.XXXXXX");
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  return path_;
}

WorkDir::~WorkDir() {
  if (path_.empty() || keep_) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zarazod
