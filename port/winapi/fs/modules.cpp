// Modules: the ELF objects loaded in the process.
//
// A module handle is the address at which the object's first loaded
// segment starts, the image base as on Windows. It is the dli_fbase that
// dladdr reports for any address inside the object, and for the executable
// too, whether it is position-independent or not.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <winapi/path.h>
#include <winapi/testing.h>

namespace {

struct LoadedObject {
  uintptr_t base = 0;
  std::string path;  // empty for the executable
  bool executable = false;
};

int CollectObject(struct dl_phdr_info* info, size_t /*size*/, void* data) {
  auto* objects = static_cast<std::vector<LoadedObject>*>(data);
  bool executable = objects->empty();
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD && header.p_vaddr < lowest) {
      lowest = header.p_vaddr;
    }
  }
  std::string name = info->dlpi_name ? info->dlpi_name : "";
  // The first object is the executable; the others without a path (the
  // vDSO) have no file to name.
  if (lowest == UINTPTR_MAX ||
      (!executable && name.find('/') == std::string::npos)) {
    if (executable) objects->push_back(LoadedObject{0, "", true});
    return 0;
  }
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  LoadedObject object;
  object.base = (info->dlpi_addr + lowest) & ~(page - 1);
  object.executable = executable;
  if (!executable) {
    if (name[0] != '/') {
      std::unique_ptr<char, decltype(&free)> full(realpath(name.c_str(), nullptr),
                                                  &free);
      if (full) name = full.get();
    }
    object.path = name;
  }
  objects->push_back(object);
  return 0;
}

std::vector<LoadedObject> LoadedObjects() {
  std::vector<LoadedObject> objects;
  dl_iterate_phdr(CollectObject, &objects);
  return objects;
}

struct ImageOverride {
  std::mutex lock;
  bool set = false;
  std::wstring path;
};

ImageOverride& Override() {
  static ImageOverride* image = new ImageOverride;
  return *image;
}

std::wstring ExecutablePath() {
  {
    ImageOverride& image = Override();
    std::lock_guard<std::mutex> guard(image.lock);
    if (image.set) return image.path;
  }
  std::string target(PATH_MAX, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", &target[0], target.size());
    if (length < 0) return std::wstring();
    if (static_cast<size_t>(length) < target.size()) {
      target.resize(static_cast<size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  return winapi::PosixToWindowsPath(target);
}

std::wstring PathOf(const LoadedObject& object) {
  return object.executable ? ExecutablePath()
                           : winapi::PosixToWindowsPath(object.path);
}

std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() &&
         winapi::NamesEqualNoCase(
             std::wstring_view(text).substr(text.size() - suffix.size()),
             suffix);
}

// Windows names modules "NAME.dll" and "NAME.exe"; here they are
// "libNAME.so" (or "NAME.so") and "NAME".
bool ModuleNameMatches(const std::wstring& wanted, const LoadedObject& object,
                       const std::wstring& file_name) {
  if (winapi::NamesEqualNoCase(wanted, file_name)) return true;
  if (EndsWithNoCase(wanted, L".dll")) {
    std::wstring stem = wanted.substr(0, wanted.size() - 4);
    return winapi::NamesEqualNoCase(L"lib" + stem + L".so", file_name) ||
           winapi::NamesEqualNoCase(stem + L".so", file_name);
  }
  if (object.executable && EndsWithNoCase(wanted, L".exe")) {
    return winapi::NamesEqualNoCase(wanted.substr(0, wanted.size() - 4),
                                    file_name);
  }
  return false;
}

}  // namespace

namespace winapi {

void SetProcessImagePathForTesting(const std::wstring& path) {
  ParsedPath parsed;
  std::wstring stored = path;
  if (ParseWindowsPath(path, &parsed) == ERROR_SUCCESS) {
    stored = FormatWindowsPath(parsed);
  }
  ImageOverride& image = Override();
  std::lock_guard<std::mutex> guard(image.lock);
  image.set = true;
  image.path = stored;
}

void ClearProcessImagePathForTesting() {
  ImageOverride& image = Override();
  std::lock_guard<std::mutex> guard(image.lock);
  image.set = false;
  image.path.clear();
}

}  // namespace winapi

// A name with a path must match the module's whole path; one without an
// extension is taken as NAME.dll, as Windows does (a trailing "." means no
// extension at all).
extern "C" HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  std::vector<LoadedObject> objects = LoadedObjects();
  if (lpModuleName == nullptr) {
    if (!objects.empty() && objects[0].base != 0) {
      return reinterpret_cast<HMODULE>(objects[0].base);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::wstring wanted = lpModuleName;
  bool with_path = wanted.find_first_of(L"\\/") != std::wstring::npos;
  std::wstring wanted_path;
  if (with_path) {
    winapi::ParsedPath parsed;
    if (winapi::ParseWindowsPath(wanted, &parsed) == ERROR_SUCCESS) {
      wanted_path = winapi::FormatWindowsPath(parsed);
    }
  } else if (!wanted.empty() && wanted.back() == L'.') {
    wanted.pop_back();
  } else if (wanted.find(L'.') == std::wstring::npos) {
    wanted += L".dll";
  }
  for (const LoadedObject& object : objects) {
    if (object.base == 0) continue;
    std::wstring path = PathOf(object);
    bool match = with_path
                     ? !wanted_path.empty() &&
                           winapi::NamesEqualNoCase(path, wanted_path)
                     : ModuleNameMatches(wanted, object, FileNameOf(path));
    if (match) return reinterpret_cast<HMODULE>(object.base);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// Truncation as Windows does it since Vista: nSize - 1 characters and a
// terminator, the result nSize, ERROR_INSUFFICIENT_BUFFER.
extern "C" DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename,
                                    DWORD nSize) {
  std::wstring path;
  if (hModule == nullptr) {
    path = ExecutablePath();
  } else {
    for (const LoadedObject& object : LoadedObjects()) {
      if (object.base != 0 &&
          object.base == reinterpret_cast<uintptr_t>(hModule)) {
        path = PathOf(object);
        break;
      }
    }
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (nSize == 0 || lpFilename == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < nSize) {
    wmemcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  wmemcpy(lpFilename, path.c_str(), nSize - 1);
  lpFilename[nSize - 1] = L'\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}
