// Preloaded into the tool by a scenario test: before every grab of a
// drive, libburn's queue gets a warning, a note and a hint, as libburn's
// own remarks about real drives arrive (for a pseudo-drive libburn makes
// none of its own). Everything else is libburn's.
#include <dlfcn.h>

#include <libburn/libburn.h>

using burn::burn_drive_info;

// Seen by the dynamic linker, whatever the build hides by default.
extern "C" __attribute__((visibility("default"))) int burn_drive_scan_and_grab(
    burn_drive_info* drive_infos[], char* adr, int load) {
  using Grab = int (*)(burn_drive_info*[], char*, int);
  static const Grab real =
      reinterpret_cast<Grab>(dlsym(RTLD_NEXT, "burn_drive_scan_and_grab"));
  burn::burn_msgs_submit(0, const_cast<char*>("a warning before the grab"), 0,
                         const_cast<char*>("WARNING"), nullptr);
  burn::burn_msgs_submit(0, const_cast<char*>("a note before the grab"), 0,
                         const_cast<char*>("NOTE"), nullptr);
  burn::burn_msgs_submit(0, const_cast<char*>("a hint before the grab"), 0,
                         const_cast<char*>("HINT"), nullptr);
  return real(drive_infos, adr, load);
}
