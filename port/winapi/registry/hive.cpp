// The in-memory registry tree.
#include "hive.h"

#include <cstddef>

#include <winapi/path.h>

namespace winapi {
namespace registry {

namespace {
// The order must match the Root enum, since RootName indexes by it and ParseKeyPath casts an index
// back to it.
constexpr const wchar_t* kRootNames[kRootCount] = {
    L"HKEY_LOCAL_MACHINE", L"HKEY_CURRENT_USER", L"HKEY_USERS"};
}  // namespace

// Names that differ only in case are neither less nor greater, so the maps treat "Software" and
// "SOFTWARE" as one key.
bool NoCaseLess::operator()(std::wstring_view a, std::wstring_view b) const {
  return CompareNamesNoCase(a, b) < 0;
}

Key* Key::FindChild(std::wstring_view name) const {
  auto it = children_.find(name);
  return it == children_.end() ? nullptr : it->second.get();
}

// An existing child keeps the case of its first name. The pointer returned stays good while
// siblings come and go, because the map holds each key through a unique_ptr.
Key* Key::AddChild(std::wstring_view name, bool* created) {
  auto it = children_.find(name);
  *created = it == children_.end();
  if (!*created) return it->second.get();
  auto key = std::make_unique<Key>(std::wstring(name));
  Key* raw = key.get();
  children_.emplace(std::wstring(name), std::move(key));
  return raw;
}

bool Key::RemoveChild(std::wstring_view name) {
  auto it = children_.find(name);
  if (it == children_.end()) return false;
  children_.erase(it);
  return true;
}

// The pointer leads into a vector, so adding or removing a value may leave it dangling.
const Value* Key::FindValue(std::wstring_view name) const {
  auto it = value_places_.find(name);
  return it == value_places_.end() ? nullptr : &values_[it->second];
}

bool Key::SetValue(std::wstring_view name, DWORD type, std::vector<BYTE> data) {
  auto it = value_places_.find(name);
  if (it != value_places_.end()) {
    Value& v = values_[it->second];
    // Writing the same type and bytes again counts as no change, so the caller can tell whether
    // anything is different.
    if (v.type == type && v.data == data) return false;
    v.type = type;
    v.data = std::move(data);
    return true;
  }
  // The place is the size before the append: with two values stored, the new one gets place 2.
  value_places_.emplace(std::wstring(name), values_.size());
  values_.push_back(Value{std::wstring(name), type, std::move(data)});
  return true;
}

bool Key::RemoveValue(std::wstring_view name) {
  auto it = value_places_.find(name);
  if (it == value_places_.end()) return false;
  const size_t place = it->second;
  value_places_.erase(it);
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(place));
  // Values behind the removed one have moved down by one. Removing b from a, b, c turns c's place
  // from 2 into 1.
  for (auto& entry : value_places_) {
    if (entry.second > place) --entry.second;
  }
  return true;
}

const wchar_t* RootName(Root root) { return kRootNames[static_cast<int>(root)]; }

KeyPath ClassesRootPath() {
  return KeyPath{Root::kLocalMachine, {L"SOFTWARE", L"Classes"}};
}

// On false, *path may already hold the root and some names, so it must not be used.
bool ParseKeyPath(std::wstring_view text, KeyPath* path) {
  const size_t slash = text.find(L'\\');
  const std::wstring_view root_name = text.substr(0, slash);
  bool found = false;
  if (NamesEqualNoCase(root_name, L"HKEY_CLASSES_ROOT")) {
    *path = ClassesRootPath();
    found = true;
  }
  for (int i = 0; i < kRootCount && !found; ++i) {
    if (NamesEqualNoCase(root_name, kRootNames[i])) {
      *path = KeyPath{static_cast<Root>(i), {}};
      found = true;
    }
  }
  if (!found) return false;
  if (slash == std::wstring_view::npos) return true;
  // For "HKEY_USERS\a\b" the rest is "a\b", which adds a and then b. A trailing backslash leaves
  // an empty name and fails.
  std::wstring_view rest = text.substr(slash + 1);
  while (true) {
    const size_t next = rest.find(L'\\');
    const std::wstring_view name = rest.substr(0, next);
    if (name.empty()) return false;
    path->names.emplace_back(name);
    if (next == std::wstring_view::npos) return true;
    rest = rest.substr(next + 1);
  }
}

// The roots are made here and never removed, so root() is not null and a path without names finds
// its root.
Hive::Hive() {
  for (int i = 0; i < kRootCount; ++i) {
    roots_[i] = std::make_unique<Key>(kRootNames[i]);
  }
}

Key* Hive::Find(const KeyPath& path) const {
  Key* key = root(path.root);
  for (const std::wstring& name : path.names) {
    key = key->FindChild(name);
    if (!key) return nullptr;
  }
  return key;
}

Key* Hive::Create(const KeyPath& path, bool* created) {
  Key* key = root(path.root);
  *created = false;
  // Each step overwrites *created, so the last key decides. With no names it stays false, as the
  // root already exists.
  for (const std::wstring& name : path.names) key = key->AddChild(name, created);
  return key;
}

}  // namespace registry
}  // namespace winapi
