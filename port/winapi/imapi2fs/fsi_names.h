// How image nodes hold their names. Private to imapi2fs/.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_NAMES_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_NAMES_H_

#include <string>
#include <string_view>

namespace winapi {
namespace imapi2fs {

// Name keys: a Windows name as a node holds it. Nearly every name is its
// UTF-8 form (NameToUtf8), which turns back into the same wide name; the
// few that do not (lone surrogates) are kept whole, behind a NUL that no
// UTF-8 name holds. Two names are the same exactly when their keys are.
std::string NameKey(std::wstring_view name);
// A key that holds its wide name whole.
bool IsWholeKey(std::string_view key);
// True for a UTF-8 name of printable ASCII that a Windows name holds as it
// is: it is its own key, and its wide form the same characters.
bool IsPlainKey(std::string_view utf8);
std::wstring NameOfKey(std::string_view key);
// The name the layout records for the key (UTF-8, as NameToUtf8 gives).
std::string EngineNameOfKey(std::string_view key);

// Whether `key` is the key of a name equal to `name` without regard to
// case, as Windows compares names.
bool KeyEqualsNoCase(std::string_view key, const std::wstring& name);

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_NAMES_H_
