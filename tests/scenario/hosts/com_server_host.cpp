// A host that uses the module as a COM server: it registers and
// unregisters it as regsvr32 does, and creates its class the way COM's
// class creation does, from the InprocServer32 path the registry holds.
//
//   com_server_host MODULE register|unregister
//   com_server_host create      (ZARAZOD_REGISTRY names the registry file)
//
// Prints one line per step, "name 0xHRESULT" or "name value". The COM
// declarations are the host's own: it is built with nothing but the
// module's public header of Windows types.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <zarazod/wintypes.h>

namespace {

struct Guid {
  uint32_t a;
  uint16_t b, c;
  uint8_t d[8];
};

const Guid kClsidSink = {0x790586A4, 0xF02E, 0x4703, {0xA2, 0x30, 0x74, 0x48, 0xF2, 0x85, 0x5C, 0x28}};
const Guid kIidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid kIidClassFactory = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid kIidDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid kIidNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace

// Named as COM names them: a sanitizer that checks a call's dynamic type
// across the module boundary compares the classes by name.
struct IUnknown {
  virtual HRESULT QueryInterface(const Guid& iid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, DWORD lcid, void** info) = 0;
  virtual HRESULT GetIDsOfNames(const Guid& iid, wchar_t** names, UINT count, DWORD lcid,
                                LONG* ids) = 0;
};

namespace {

bool Same(const Guid& x, const Guid& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// The aggregate's controlling object, which only counts.
struct Outer final : IUnknown {
  HRESULT QueryInterface(const Guid& iid, void** ppv) override {
    if (!Same(iid, kIidUnknown)) return static_cast<HRESULT>(0x80004002);
    *ppv = this;
    AddRef();
    return 0;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

using Entry = HRESULT (*)();
using GetClassObject = HRESULT (*)(const Guid&, const Guid&, void**);

void Report(const char* step, HRESULT hr) { std::printf("%s 0x%08x\n", step, static_cast<unsigned>(hr)); }

void* Load(const std::string& path) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) std::fprintf(stderr, "host: cannot load %s: %s\n", path.c_str(), dlerror());
  return module;
}

// The default value of HKCR\CLSID\{class}\InprocServer32 in the registry
// file, turned into a POSIX path.
std::string RegisteredServer(const char* registry) {
  std::ifstream file(registry);
  const std::string section =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{790586A4-F02E-4703-A230-7448F2855C28}"
      "\\InprocServer32]";
  std::string line;
  bool inside = false;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') inside = line == section;
    if (!inside || line.compare(0, 3, "@=\"") != 0) continue;
    std::string path;
    for (size_t i = 3; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      path += line[i] == '\\' ? '/' : line[i];
    }
    // "C:" is the POSIX root.
    return path.compare(0, 2, "C:") == 0 ? path.substr(2) : path;
  }
  return std::string();
}

// The objects are the module's: their type information lives there.
__attribute__((no_sanitize("vptr"))) int Create(const char* registry) {
  const std::string server = RegisteredServer(registry);
  std::printf("registered %s\n", server.empty() ? "no" : "yes");
  if (server.empty()) return 1;
  void* module = Load(server);
  if (module == nullptr) return 1;
  auto get_class_object = reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<Entry>(dlsym(module, "DllCanUnloadNow"));
  if (get_class_object == nullptr || can_unload == nullptr) return 1;

  IClassFactory* factory = nullptr;
  Report("DllGetClassObject", get_class_object(kClsidSink, kIidClassFactory, reinterpret_cast<void**>(&factory)));
  if (factory == nullptr) return 1;
  IDispatch* sink = nullptr;
  Report("CreateInstance", factory->CreateInstance(nullptr, kIidDispatch, reinterpret_cast<void**>(&sink)));
  Outer outer;
  IUnknown* inner = nullptr;
  Report("CreateInstance aggregated", factory->CreateInstance(&outer, kIidUnknown, reinterpret_cast<void**>(&inner)));
  factory->Release();
  if (sink == nullptr || inner == nullptr) return 1;
  wchar_t name[] = L"Update";
  wchar_t* names[] = {name};
  LONG id = 0;
  Report("GetIDsOfNames", sink->GetIDsOfNames(kIidNull, names, 1, 0x0800, &id));
  std::printf("Update %ld\n", static_cast<long>(id));
  Report("DllCanUnloadNow alive", can_unload());
  sink->Release();
  Report("DllCanUnloadNow aggregate alive", can_unload());
  std::printf("outer %lu\n", static_cast<unsigned long>(outer.refs));
  inner->Release();
  Report("DllCanUnloadNow after", can_unload());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "create") {
    const char* registry = std::getenv("ZARAZOD_REGISTRY");
    return registry ? Create(registry) : 2;
  }
  if (argc != 3) return 2;
  void* module = Load(argv[1]);
  if (module == nullptr) return 1;
  const std::string command = argv[2];
  const char* symbol = command == "register" ? "DllRegisterServer" : "DllUnregisterServer";
  auto entry = reinterpret_cast<Entry>(dlsym(module, symbol));
  if (entry == nullptr) return 1;
  Report(symbol, entry());
  return 0;
}
