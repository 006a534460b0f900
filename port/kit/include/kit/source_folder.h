// A source folder as a burn puts it on a disc: which of its entries go in
// (the walk rules of DirectoryTreeFromPathSpec) and the Joliet names the
// image gives them. A verifier lists sources through this, so that it
// checks each file under the name it was burned with and leaves out exactly
// what the burn left out.
#ifndef ZARAZOD_PORT_KIT_SOURCE_FOLDER_H_
#define ZARAZOD_PORT_KIT_SOURCE_FOLDER_H_

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

// Tells folders apart when links make one folder appear under two paths.
struct SourceFolderId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const SourceFolderId& o) const {
    return volume == o.volume && index == o.index;
  }
};

struct SourceFolderEntry {
  std::wstring name;       // the source's own name
  std::wstring disc_name;  // its name in the image's Joliet tree
  bool directory = false;
  SourceFolderId id;       // folders only
  uint64_t size = 0;       // files only: bytes, as the walk saw them
  DWORD skip = 0;          // DT_SKIP_... of directory_tree.h; 0 when it goes in
  DWORD error = 0;         // Win32 code for DT_SKIP_UNREADABLE
};

// The entries of `folder` (a Windows path), in name order ignoring case. A
// folder whose id is in `ancestors` (the folders on the way down) is a
// link loop. *self receives the folder's own id. FALSE with the thread's
// last error set when the folder cannot be listed.
BOOL ListSourceFolder(const wchar_t* folder, const std::vector<SourceFolderId>& ancestors,
                      SourceFolderId* self, std::vector<SourceFolderEntry>* entries);

// Sources given by path that land in one disc folder (the top of a
// burn's source list): what each is, never opened, and their disc names,
// settled together as the entries of that folder. entries[i] is paths[i];
// an entry whose path cannot be converted has skip DT_SKIP_UNREADABLE.
void ExamineSourceEntries(const std::vector<std::wstring>& paths,
                          std::vector<SourceFolderEntry>* entries);

#endif  // ZARAZOD_PORT_KIT_SOURCE_FOLDER_H_
