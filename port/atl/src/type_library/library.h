// A type library as its resource describes it, and the COM objects over it.
#ifndef ZARAZOD_PORT_ATL_SRC_TYPE_LIBRARY_LIBRARY_H_
#define ZARAZOD_PORT_ATL_SRC_TYPE_LIBRARY_LIBRARY_H_

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace atl {
namespace typelib_internal {

enum class EntryKind { kDual, kDispinterface, kInterface, kCoclass };

struct LibraryEntry {
  EntryKind kind = EntryKind::kInterface;
  GUID guid = {};
  std::wstring name;
  std::wstring help;
  // A coclass's default interface, an index into the entries.
  size_t default_interface = 0;
};

struct LibraryData {
  GUID libid = {};
  WORD major = 0;
  WORD minor = 0;
  std::wstring name;
  std::wstring help;
  std::vector<LibraryEntry> entries;
};

// False, with the line and what is wrong in *error, for text that is not a
// library.
bool ParseLibrary(const std::string& utf8, LibraryData* library, std::wstring* error);

// An ITypeLib over `library`, which it owns from then on.
HRESULT CreateTypeLibObject(LibraryData* library, ITypeLib** out);

}  // namespace typelib_internal
}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_SRC_TYPE_LIBRARY_LIBRARY_H_
