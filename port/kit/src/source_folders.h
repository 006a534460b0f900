// The source folders of every kit tree in the process, by number.
//
// An entry of a tree names the folder its source was listed in by this
// number, 4 bytes where a pointer takes 8, and finds the path through it
// without its tree: Merge moves entries from tree to tree. Each entry holds
// its folder; a folder no entry holds any more is forgotten and its number
// given out again. Trees of several threads use the table at once.
#ifndef ZARAZOD_PORT_KIT_SOURCE_FOLDERS_H_
#define ZARAZOD_PORT_KIT_SOURCE_FOLDERS_H_

#include <stdint.h>

#include <string>

namespace kit {

// 0 names no folder.
using SourceFolderNumber = uint32_t;

// A new folder, held once by the caller.
SourceFolderNumber AddSourceFolder(std::string path);
void HoldSourceFolder(SourceFolderNumber folder);
void ReleaseSourceFolder(SourceFolderNumber folder);
// The path of a folder the caller holds.
std::string SourceFolderPath(SourceFolderNumber folder);

// A hold on a new folder for as long as a walk lists it.
class SourceFolderHold {
 public:
  explicit SourceFolderHold(std::string path) : folder_(AddSourceFolder(std::move(path))) {}
  SourceFolderHold(const SourceFolderHold&) = delete;
  SourceFolderHold& operator=(const SourceFolderHold&) = delete;
  ~SourceFolderHold() { ReleaseSourceFolder(folder_); }

  SourceFolderNumber get() const { return folder_; }

 private:
  const SourceFolderNumber folder_;
};

}  // namespace kit

#endif  // ZARAZOD_PORT_KIT_SOURCE_FOLDERS_H_
