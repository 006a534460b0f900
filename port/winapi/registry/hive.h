// The registry's keys and values in memory: one tree per root.
#ifndef ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_H_
#define ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_H_

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace winapi {
namespace registry {

// Orders names as the registry compares them: case-insensitively.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const;
};

struct Value {
  std::wstring name;  // "" is the default value
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// A key: named subkeys in name order and values in the order they were
// first set. Names keep the case they were created with.
class Key final {
 public:
  explicit Key(std::wstring name) : name_(std::move(name)) {}
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  const std::wstring& name() const { return name_; }

  Key* FindChild(std::wstring_view name) const;
  // The existing child of that name, or a new one.
  Key* AddChild(std::wstring_view name, bool* created);
  // Removes the child and everything below it; false when there is none.
  bool RemoveChild(std::wstring_view name);
  // Subkeys in name order.
  const std::map<std::wstring, std::unique_ptr<Key>, NoCaseLess>& children()
      const {
    return children_;
  }

  const Value* FindValue(std::wstring_view name) const;
  // Replaces the data and type of an existing value (keeping its place and
  // the case of its name) or appends a new one. Returns whether anything
  // changed.
  bool SetValue(std::wstring_view name, DWORD type, std::vector<BYTE> data);
  bool RemoveValue(std::wstring_view name);
  void ClearValues() {
    values_.clear();
    value_places_.clear();
  }
  void ClearChildren() { children_.clear(); }
  const std::vector<Value>& values() const { return values_; }

 private:
  std::wstring name_;
  std::map<std::wstring, std::unique_ptr<Key>, NoCaseLess> children_;
  std::vector<Value> values_;
  // Each value's place in values_, by name: reading a file whose key holds
  // many values must not cost the square of their number.
  std::map<std::wstring, size_t, NoCaseLess> value_places_;
};

enum class Root { kLocalMachine, kCurrentUser, kUsers };
constexpr int kRootCount = 3;

// How many keys a path may go down below its root, as on Windows. Reading,
// saving and freeing a tree recurse once per level, and a save writes
// every level's whole path: without a bound, one long line of a file would
// exhaust the stack or blow a save up to the square of its length.
constexpr size_t kMaxKeyDepth = 512;

// The name of a root in files and paths: "HKEY_LOCAL_MACHINE" and so on.
const wchar_t* RootName(Root root);

// A key's place: its root and the names on the way down from it.
struct KeyPath {
  Root root = Root::kLocalMachine;
  std::vector<std::wstring> names;
};

// Where HKEY_CLASSES_ROOT lives.
KeyPath ClassesRootPath();

// Parses "HKEY_...\a\b" (the root names compare case-insensitively;
// HKEY_CLASSES_ROOT maps to ClassesRootPath()). False for an unknown root
// or an empty component.
bool ParseKeyPath(std::wstring_view text, KeyPath* path);

class Hive final {
 public:
  Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  Key* root(Root r) const { return roots_[static_cast<int>(r)].get(); }
  // Null when a key on the way is missing.
  Key* Find(const KeyPath& path) const;
  // Creates what is missing; *created tells whether the last key was new.
  Key* Create(const KeyPath& path, bool* created);

 private:
  std::unique_ptr<Key> roots_[kRootCount];
};

}  // namespace registry
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_REGISTRY_HIVE_H_
