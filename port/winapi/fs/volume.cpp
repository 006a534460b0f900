// The default behaviour of a volume: that of a read-only medium.
#include <winapi/drives.h>

namespace winapi {
namespace {

// Specific rights that ask for a change; Open refuses an existing entry when the request holds
// even one of them.
constexpr DWORD kChangingAccess =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | DELETE;

// A missing entry is reported as missing; an existing one cannot change.
DWORD DenyChange(Volume* volume, const VolumePath& path) {
  EntryInfo info;
  DWORD error = volume->GetInformation(path, &info);
  return error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED;
}

}  // namespace

DWORD Volume::OpenDevice(const OpenRequest& /*request*/,
                         std::shared_ptr<FileObject>* /*device*/) {
  return ERROR_FILE_NOT_FOUND;
}

DWORD Volume::Open(const VolumePath& path, const OpenRequest& request,
                   OpenResult* result) {
  EntryInfo info;
  DWORD error = GetInformation(path, &info);
  bool creates = request.disposition == CREATE_NEW ||
                 request.disposition == CREATE_ALWAYS ||
                 request.disposition == OPEN_ALWAYS;
  // Only a missing last entry turns into the write-protect error; other lookup errors pass through
  // unchanged, and OPEN_EXISTING on a missing file still gives ERROR_FILE_NOT_FOUND.
  if (error == ERROR_FILE_NOT_FOUND && creates) return ERROR_WRITE_PROTECT;
  if (error != ERROR_SUCCESS) return error;
  if (request.disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
  if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(request.flags_and_attributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    return ERROR_ACCESS_DENIED;
  }
  // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the file, so they are refused even with read
  // access alone. OPEN_ALWAYS is not: with FILE_READ_DATA on an existing file it goes on to
  // OpenForReading.
  if ((request.access & kChangingAccess) ||
      request.disposition == CREATE_ALWAYS ||
      request.disposition == TRUNCATE_EXISTING) {
    return ERROR_ACCESS_DENIED;
  }
  result->existed = true;
  return OpenForReading(path, info, &result->file);
}

DWORD Volume::ChangeAttributes(const VolumePath& path, DWORD /*attributes*/) {
  return DenyChange(this, path);
}

DWORD Volume::RemoveFile(const VolumePath& path) {
  return DenyChange(this, path);
}

DWORD Volume::MakeDirectory(const VolumePath& path) {
  EntryInfo info;
  DWORD error = GetInformation(path, &info);
  if (error == ERROR_SUCCESS) return ERROR_ALREADY_EXISTS;
  // The name is free but nothing can be created here; an error about the path leading to it is
  // returned as it is.
  return error == ERROR_FILE_NOT_FOUND ? ERROR_WRITE_PROTECT : error;
}

DWORD Volume::RemoveEmptyDirectory(const VolumePath& path) {
  return DenyChange(this, path);
}

// The source alone decides the error: a missing one is reported as such, whatever the destination
// or the replace flag.
DWORD Volume::Rename(const VolumePath& from, const VolumePath& /*to*/,
                     bool /*replace*/) {
  return DenyChange(this, from);
}

}  // namespace winapi
