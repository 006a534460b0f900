// The process's emulated drives and their letters.
#include <winapi/optical/machine.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include <winapi/optical/emulated_device.h>
#include <winapi/optical/optical_volume.h>

namespace winapi {
namespace optical {
namespace {

// Keeps the process's list of emulated drives, each mounted as a volume on its letter. Refresh
// takes the descriptions from the file named by an environment variable and Install takes them
// from the caller; both pass them to InstallLocked and clear the whole list if that fails, so a
// failed install leaves no drives behind. Descriptions that name a device get no emulated drive
// and are set aside for BoundDevices. One mutex guards both lists, and the methods ending in
// Locked expect it to be held already.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                              static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      &utf8[0], n, nullptr, nullptr);
  return utf8;
}

void Report(const DrivesFileError& error) {
  fprintf(stderr, "%s: %s\n", kDrivesEnvironmentVariable,
          Narrow(error.message).c_str());
  fflush(stderr);
}

}  // namespace

Machine& Machine::Get() {
  // Never destroyed: drives may be asked for from static destructors of
  // hosts, and their volumes live in the port's own static drive table.
  static Machine* machine = new Machine();
  return *machine;
}

bool Machine::Refresh(DrivesFileError* error) {
  const char* path = getenv(kDrivesEnvironmentVariable);
  // An unset or empty variable counts as success and leaves the present drives alone, including
  // those that came from Install.
  if (!path || !*path) {
    if (error) *error = DrivesFileError();
    return true;
  }
  std::vector<DriveDescription> descriptions;
  DrivesFileError problem;
  // Taken before the file is read, so two refreshes at once cannot install their files in a
  // different order from the one they read them in.
  std::lock_guard<std::mutex> hold(lock_);
  // If loading fails, InstallLocked is not run and the problem from the file is the one reported.
  bool ok = LoadDrivesFile(path, &descriptions, &problem) &&
            InstallLocked(descriptions, &problem);
  if (!ok) {
    ClearLocked();
    Report(problem);
  }
  if (error) *error = problem;
  return ok;
}

bool Machine::Install(const std::vector<DriveDescription>& descriptions,
                      DrivesFileError* error) {
  std::lock_guard<std::mutex> hold(lock_);
  DrivesFileError problem;
  bool ok = InstallLocked(descriptions, &problem);
  if (!ok) ClearLocked();
  if (error) *error = problem;
  return ok;
}

void Machine::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  ClearLocked();
}

bool Machine::InstallLocked(const std::vector<DriveDescription>& descriptions,
                            DrivesFileError* error) {
  *error = DrivesFileError();
  // Sorting a copy puts equal letters side by side, so comparing neighbours finds duplicates: E,
  // D, E becomes D, E, E and the last one is refused.
  std::vector<DriveDescription> wanted = descriptions;
  std::sort(wanted.begin(), wanted.end(),
            [](const DriveDescription& a, const DriveDescription& b) {
              return a.letter < b.letter;
            });
  // All descriptions are checked before any volume is touched. A description's own problem takes
  // precedence over a duplicate letter.
  for (size_t i = 0; i < wanted.size(); ++i) {
    std::wstring letter(1, wanted[i].letter);
    std::wstring problem = CheckDescription(wanted[i]);
    if (problem.empty() && i > 0 && wanted[i - 1].letter == wanted[i].letter) {
      problem = L"letter: given to two drives";
    }
    if (!problem.empty()) {
      error->code = ERROR_INVALID_DATA;
      error->message = L"drive " + letter + L": " + problem;
      return false;
    }
  }

  // Collected locally and swapped into bound_ only at the end, once every mount has succeeded.
  std::vector<DriveDescription> bound;
  for (const DriveDescription& description : wanted) {
    if (!description.device.empty()) bound.push_back(description);
  }
  wanted.erase(std::remove_if(wanted.begin(), wanted.end(),
                              [](const DriveDescription& d) {
                                return !d.device.empty();
                              }),
               wanted.end());

  // Drives described as before stay; the others go, letters first, so a
  // changed drive can take its own letter again.
  std::vector<Entry> next;
  std::vector<Entry> old;
  old.swap(entries_);
  for (Entry& entry : old) {
    // The whole description is compared, not just the letter, so a drive whose description differs
    // is replaced by a new one.
    bool kept = std::any_of(wanted.begin(), wanted.end(),
                            [&](const DriveDescription& d) {
                              return d == entry.drive->description();
                            });
    if (kept) {
      next.push_back(std::move(entry));
    } else if (FindVolume(entry.drive->letter()) == entry.volume) {
      UnmountVolume(entry.drive->letter());
    }
  }
  for (const DriveDescription& description : wanted) {
    bool kept = std::any_of(next.begin(), next.end(), [&](const Entry& e) {
      return e.drive->description() == description;
    });
    if (kept) continue;
    Entry entry;
    entry.drive = Drive::Create(description);
    entry.volume =
        std::make_shared<OpticalVolume>(EmulatedDevice(entry.drive));
    // Put in the list first, so a failure below unmounts what was mounted.
    next.push_back(entry);
    entries_ = next;
    // The entry that failed is taken off again, and the rest stay in entries_ for the caller's
    // ClearLocked. With D kept and a new E refused, entries_ goes from D, E to D, and D is then
    // unmounted.
    if (MountVolume(description.letter, entry.volume) != ERROR_SUCCESS) {
      entries_.pop_back();
      error->code = ERROR_INVALID_DATA;
      error->message = L"drive " + std::wstring(1, description.letter) +
                       L": letter: already used by another volume";
      return false;
    }
  }
  // New drives were appended after the kept ones, so a kept E and a new D stand as E, D until this
  // sort. Drives() returns them in this order.
  std::sort(next.begin(), next.end(), [](const Entry& a, const Entry& b) {
    return a.drive->letter() < b.drive->letter();
  });
  entries_.swap(next);
  bound_.swap(bound);
  return true;
}

void Machine::ClearLocked() {
  for (const Entry& entry : entries_) {
    // As in InstallLocked, a volume that is not ours keeps its letter.
    if (FindVolume(entry.drive->letter()) == entry.volume) {
      UnmountVolume(entry.drive->letter());
    }
  }
  entries_.clear();
  bound_.clear();
}

std::vector<DriveDescription> Machine::BoundDevices() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bound_;
}

std::vector<std::shared_ptr<Drive>> Machine::Drives() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::shared_ptr<Drive>> drives;
  // The caller gets a snapshot whose pointers keep the drives alive even after a later Clear.
  for (const Entry& entry : entries_) drives.push_back(entry.drive);
  return drives;
}

std::shared_ptr<Drive> Machine::FindById(const std::wstring& unique_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const Entry& entry : entries_) {
    if (entry.drive->unique_id() == unique_id) return entry.drive;
  }
  return nullptr;
}

std::shared_ptr<Drive> Machine::FindByLetter(wchar_t letter) const {
  // Only the argument is raised to upper case, so 'e' finds a drive stored as 'E' (4 past 'a'
  // becomes 4 past 'A'); stored letters are compared as they are.
  if (letter >= L'a' && letter <= L'z') {
    letter = static_cast<wchar_t>(letter - L'a' + L'A');
  }
  std::lock_guard<std::mutex> hold(lock_);
  for (const Entry& entry : entries_) {
    if (entry.drive->letter() == letter) return entry.drive;
  }
  return nullptr;
}

}  // namespace optical
}  // namespace winapi
