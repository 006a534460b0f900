// The drives file behind --emulate: the emulated drives the user asked for,
// after the sections of the drives file already named in ZARAZOD_DRIVES.
#ifndef ZARAZOD_TOOLS_ZARAZOD_EMULATED_DRIVES_H_
#define ZARAZOD_TOOLS_ZARAZOD_EMULATED_DRIVES_H_

#include <string>
#include <vector>

namespace zarazod {

struct EmulatedDrive {
  int profile = 0;    // the medium's profile
  // Absolute POSIX path of the medium's data; empty for a throwaway
  // medium beside the new drives file.
  std::string image;
  char letter = 0;    // 0: the first letter from E: that is free
  bool closed = false;  // the image is a closed disc's data (ls IMAGE.iso)
};

// Writes the drives file `path` holding the sections of `existing_file`
// (when not empty) and then one section per drive of `drives`, whose free
// letters are filled in. The copied sections keep their media: an image
// path relative to the old file (or the image a section without one gets
// beside it) is written out in full, since the new file lives elsewhere.
// False with `error` when the old file cannot be read or no letter is left.
bool WriteDrivesFile(const std::string& existing_file,
                     std::vector<EmulatedDrive>* drives,
                     const std::string& path, std::string* error);

// The POSIX path of the medium image that the drives file `drives_file`
// gives drive `letter` (its image key, or "<letter>.iso" beside the file);
// empty when the file cannot be read or has no such drive.
std::string MediumImageOf(const std::string& drives_file, char letter);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_EMULATED_DRIVES_H_
