/*
 * Makes a temporary folder on the first call to path(), not at construction, and deletes it on
 * destruction unless kept.
 */
#include "work_dir.h"

#include <filesystem>
#include <system_error>

#include "host_system.h"

namespace zarazod {

const std::string& WorkDir::path() {
  if (!path_.empty()) return path_;
  path_ = MakeTempFolder(base_);
  return path_;
}

WorkDir::~WorkDir() {
  if (path_.empty() || keep_) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zarazod
