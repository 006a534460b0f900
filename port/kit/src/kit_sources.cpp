// The kit's view of its sources, on every system through the one walk
// policy of the image engine, so that a tree, a verifier's listing and an
// image leave out the same entries.
#include "kit_system.h"

namespace kit {
namespace sys {
namespace {

FILETIME FileTimeOf(const iso9660::Timestamp& time) {
  const int64_t ticks = iso9660::FileTimeTicksFromTimestamp(time);
  const uint64_t value = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(value);
  out.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return out;
}

void Describe(iso9660::SourceKind kind, const iso9660::SourceStat& st, int error,
              SourceInfo* info) {
  info->kind = kind;
  info->directory = st.directory;
  info->size = st.size;  // 0 for all but files
  info->last_write = FileTimeOf(st.modified);
  info->volume = st.volume;
  info->file_id = st.file_id;
  info->error = error != 0 ? Win32FromErrno(error) : 0;
}

}  // namespace

DWORD Examine(const std::string& path, SourceInfo* info) {
  iso9660::SourceStat st;
  int error = 0;
  const iso9660::SourceKind kind = iso9660::ExamineSourcePath(path, &st, &error);
  Describe(kind, st, error, info);
  if (kind == iso9660::SourceKind::kUnreadable || kind == iso9660::SourceKind::kDanglingLink) {
    return info->error != 0 ? info->error : ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

DWORD ListFolder(const std::string& path, SourceInfo* self,
                 std::vector<std::pair<std::string, SourceInfo>>* entries) {
  std::vector<iso9660::SourceEntry> found;
  iso9660::SourceStat own;
  if (const int error = iso9660::ListSources(path, true, &own, &found)) {
    return Win32FromErrno(error);
  }
  if (self != nullptr) Describe(iso9660::SourceKind::kDirectory, own, 0, self);
  entries->reserve(entries->size() + found.size());
  for (iso9660::SourceEntry& entry : found) {
    SourceInfo info;
    Describe(entry.kind, entry.stat, entry.error, &info);
    entries->emplace_back(std::move(entry.name), info);
  }
  return ERROR_SUCCESS;
}

DWORD CheckReadable(const std::string& path) {
  const int error = iso9660::CheckReadable(path);
  return error != 0 ? Win32FromErrno(error) : ERROR_SUCCESS;
}

}  // namespace sys
}  // namespace kit
