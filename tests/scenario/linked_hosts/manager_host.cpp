// A host as an application writes one: it reaches the drive manager only
// through the exported factory (found with dlsym here, as a host that loads
// the module at run time does), the virtual operations, the public members
// and the inline operations of the shared declarations (which call the
// module's exported log).
//
// manager_host MODULE: prints one line per step, "step result" in hex,
// then "writers N" and one "writer LETTER NAME" line per writer.
#include <dlfcn.h>

#include <cstdio>

#include <zarazod/zarazod.h>

namespace {

using Factory = qvlib::CQVODDManager* (*)();

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load: %s\n", dlerror());
    return 1;
  }
  auto factory =
      reinterpret_cast<Factory>(dlsym(module, "_QV_Factory_Creation_Function_CQVODDManager"));
  if (factory == nullptr) {
    std::fprintf(stderr, "no factory\n");
    return 1;
  }
  qvlib::CQVODDManager* manager = factory();
  std::printf("CreateManager %lx\n", static_cast<unsigned long>(manager->CreateManager()));
  std::printf("Create %lx\n", static_cast<unsigned long>(manager->Create()));
  std::printf("state %d\n", static_cast<int>(manager->m_nState));
  std::printf("writers %zu\n", manager->m_writers.size());
  for (qvlib::CQVWriter* writer : manager->m_writers) {
    std::printf("writer %c %ls\n", static_cast<char>(writer->m_cDriveLetter),
                writer->m_strName.GetString());
  }
  std::printf("ClearWriters %lx\n", static_cast<unsigned long>(manager->ClearWriters()));
  std::printf("Release %lx\n", static_cast<unsigned long>(manager->Release()));
  std::printf("state %d\n", static_cast<int>(manager->m_nState));
  delete manager;
  return 0;
}
