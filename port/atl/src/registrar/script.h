// A registry script parsed into keys and values, before anything is
// written: registration and unregistration both walk this tree.
#ifndef ZARAZOD_PORT_ATL_SRC_REGISTRAR_SCRIPT_H_
#define ZARAZOD_PORT_ATL_SRC_REGISTRAR_SCRIPT_H_

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace atl {
namespace registrar_internal {

struct ScriptValue {
  std::wstring name;  // empty: the key's default value
  DWORD type = REG_SZ;
  std::vector<BYTE> data;  // as RegSetValueExW takes it
};

enum class KeyRule { kNormal, kNoRemove, kForceRemove, kDelete };

struct ScriptKey {
  KeyRule rule = KeyRule::kNormal;
  std::wstring name;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
  HKEY root = nullptr;
  std::vector<ScriptKey> keys;
};

using Replacements = std::vector<std::pair<std::wstring, std::wstring>>;

// Parses the whole script with the replacements applied. On failure
// returns false and puts "line N: what" into *error; *roots is then
// meaningless.
bool ParseScript(const std::wstring& text, const Replacements& replacements,
                 std::vector<ScriptRoot>* roots, std::wstring* error);

}  // namespace registrar_internal
}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_SRC_REGISTRAR_SCRIPT_H_
