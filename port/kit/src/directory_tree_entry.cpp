// The entry's block: fields, then the engine's name, then the source's own
// name and the wide name where those differ from it.
#include <stddef.h>
#include <string.h>

#include <new>
#include <stdexcept>

#include "kit_system.h"
#include "tree_entry.h"

// The names are appended from this offset, not from the end of the object, so MakeSourced sizes
// the block as this offset plus the text.
const size_t DirectoryTreeEntry::kTextOffset = offsetof(DirectoryTreeEntry, text_);

namespace {

// Longer than any name a file system holds: the comparisons decode names
// here, without allocating.
constexpr size_t kNameChars = 256;

// An entry's wide name for comparing.
class WideName {
 public:
  // ReadName fills small_ only when the whole name fits, so a longer one is decoded again into
  // large_. Either way view_ points into this object, which is why copying is deleted and why the
  // view must not outlive it.
  explicit WideName(const DirectoryTreeEntry& entry) {
    const size_t n = DirectoryTreeEntryAccess::ReadName(entry, small_, kNameChars);
    if (n <= kNameChars) {
      view_ = std::wstring_view(small_, n);
    } else {
      large_ = entry.name();
      view_ = large_;
    }
  }
  WideName(const WideName&) = delete;
  WideName& operator=(const WideName&) = delete;

  std::wstring_view view() const { return view_; }

 private:
  wchar_t small_[kNameChars];
  std::wstring large_;
  std::wstring_view view_;
};

// Whether the engine's bytes of a name read back as the name itself.
bool ReadsBackAs(std::string_view engine, std::wstring_view name) {
  // `back` holds the name only when n is within its capacity; a longer name of equal length is
  // decoded once more into a string. A false result makes MakeSourced store the wide name as well.
  wchar_t back[kNameChars];
  const size_t n = kit::sys::NameFromEngine(engine, back, kNameChars);
  if (n != name.size()) return false;
  if (n <= kNameChars) return std::wstring_view(back, n) == name;
  return kit::sys::NameFromEngine(engine) == name;
}

// Equal lengths are not enough: each byte must be below 0x80 and equal its wide character, because
// ReadName later widens such names byte by byte.
bool IsAscii(std::string_view engine, std::wstring_view name) {
  if (engine.size() != name.size()) return false;
  for (size_t i = 0; i < engine.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(engine[i]);
    if (byte >= 0x80 || name[i] != static_cast<wchar_t>(byte)) return false;
  }
  return true;
}

uint32_t LoadSize(const char* at) {
  uint32_t n;
  // The count follows a name of any length and may be unaligned, hence memcpy instead of a pointer
  // cast.
  memcpy(&n, at, sizeof n);
  return n;
}

// `count` is in units, not bytes, and LoadSize reads it back. Five characters of 2 bytes advance
// `at` by 4 + 10 = 14.
char* StoreSized(char* at, const void* bytes, uint32_t count, size_t unit) {
  memcpy(at, &count, sizeof count);
  memcpy(at + sizeof count, bytes, count * unit);
  return at + sizeof count + count * unit;
}

}  // namespace

void DirectoryTreeEntryDelete::operator()(DirectoryTreeEntry* entry) const {
  // The block came from a plain operator new, larger than the object when names need it, so
  // destruction and freeing are two separate steps.
  entry->~DirectoryTreeEntry();
  ::operator delete(entry);
}

DirectoryTreeEntry::DirectoryTreeEntry(bool directory, FILETIME last_write, DWORD attributes)
    : size_(0),
      last_write_(last_write),
      source_folder_(0),
      attributes_(attributes),
      engine_size_(0),
      flags_(directory ? kDirectory : 0),
      text_() {
  if (directory) children_ = nullptr;
}

DirectoryTreeEntry::~DirectoryTreeEntry() {
  // children_ has a meaning only for a folder, so directory() is tested first. The release below
  // balances the hold taken in MakeSourced.
  if (directory()) delete children_;
  if (source_folder_ != 0) kit::ReleaseSourceFolder(source_folder_);
}

std::wstring DirectoryTreeEntry::name() const {
  if (!(flags_ & kOwnWideName)) return kit::sys::NameFromEngine(engine_name());
  std::wstring name;
  // The first call, with no capacity, only measures; the second fills the string.
  name.resize(DirectoryTreeEntryAccess::ReadName(*this, nullptr, 0));
  DirectoryTreeEntryAccess::ReadName(*this, &name[0], name.size());
  return name;
}

const DirectoryTreeChildren& DirectoryTreeEntry::children() const {
  static const DirectoryTreeChildren kNone;
  // Files, and folders that have no list yet, share one empty list, so callers need no null check.
  return directory() && children_ != nullptr ? *children_ : kNone;
}

std::string DirectoryTreeEntry::SourcePath() const {
  if (source_folder_ == 0) return std::string();
  std::string name(engine_name());
  // The source's name is stored only when it differs from the engine's; otherwise the engine's
  // name serves for both.
  if (flags_ & kOwnSourceName) {
    const char* at = text() + engine_size_;
    name.assign(at + sizeof(uint32_t), LoadSize(at));
  }
  return kit::sys::ChildPath(kit::SourceFolderPath(source_folder_), name);
}

// Looks at direct children only, in list order, and returns the first match, or null. The entry
// stays owned by the tree.
DirectoryTreeEntry* DirectoryTreeEntry::Find(const std::wstring& child_name) const {
  for (const auto& child : children()) {
    if (kit::sys::NamesEqualNoCase(WideName(*child).view(), child_name)) return child.get();
  }
  return nullptr;
}

// Returns the full length even when the name does not fit, and writes nothing usable to `out` in
// that case; callers compare the result with `capacity`.
size_t DirectoryTreeEntryAccess::ReadName(const DirectoryTreeEntry& entry, wchar_t* out,
                                          size_t capacity) {
  const std::string_view engine = entry.engine_name();
  if (entry.flags_ & DirectoryTreeEntry::kAsciiName) {
    // What the sort reads over and over: no decoding needed.
    if (engine.size() <= capacity) {
      for (size_t i = 0; i < engine.size(); ++i) out[i] = static_cast<wchar_t>(engine[i]);
    }
    return engine.size();
  }
  if (!(entry.flags_ & DirectoryTreeEntry::kOwnWideName)) {
    return kit::sys::NameFromEngine(engine, out, capacity);
  }
  const char* at = entry.text() + entry.engine_size_;
  if (entry.flags_ & DirectoryTreeEntry::kOwnSourceName) {
    // The source's name lies before the wide one: for a source name of 10 bytes this skips 4 + 10
    // = 14.
    at += sizeof(uint32_t) + LoadSize(at);
  }
  const size_t n = LoadSize(at);
  // The test for zero keeps a null `out` with no capacity away from memcpy.
  if (n <= capacity && n > 0) memcpy(out, at + sizeof(uint32_t), n * sizeof(wchar_t));
  return n;
}

DirectoryTreeEntryPtr DirectoryTreeEntryAccess::MakeFolder(std::wstring_view name,
                                                           FILETIME last_write) {
  return MakeSourced(name, std::string_view(), 0, true, 0, last_write,
                     FILE_ATTRIBUTE_DIRECTORY);
}

DirectoryTreeEntryPtr DirectoryTreeEntryAccess::MakeSourced(
    std::wstring_view name, std::string_view source_name, kit::SourceFolderNumber folder,
    bool directory, uint64_t size, FILETIME last_write, DWORD attributes) {
  const std::string engine = kit::sys::NameToEngine(name);
  const bool own_source = folder != 0 && source_name != engine;
  const bool own_wide = !ReadsBackAs(engine, name);
  // File systems hold names of 255 characters at most.
  if (engine.size() > 0xFFFF || source_name.size() > 0xFFFF || name.size() > 0xFFFF) {
    // engine_size_ has 16 bits, so a longer name would be cut. Thrown before the block is
    // allocated.
    throw std::length_error("name too long");
  }
  size_t bytes = DirectoryTreeEntry::kTextOffset + engine.size();
  if (own_source) bytes += sizeof(uint32_t) + source_name.size();
  if (own_wide) bytes += sizeof(uint32_t) + name.size() * sizeof(wchar_t);
  // The constructor writes a whole object, so a short name must not make the block smaller than
  // one.
  if (bytes < sizeof(DirectoryTreeEntry)) bytes = sizeof(DirectoryTreeEntry);
  DirectoryTreeEntryPtr entry(
      new (::operator new(bytes)) DirectoryTreeEntry(directory, last_write, attributes));
  if (!directory) entry->size_ = size;
  entry->engine_size_ = static_cast<uint16_t>(engine.size());
  char* at = entry->text();
  memcpy(at, engine.data(), engine.size());
  at += engine.size();
  // The order is fixed, source name and then wide name: SourcePath and ReadName find them by it
  // and by the flags.
  if (own_source) {
    entry->flags_ |= DirectoryTreeEntry::kOwnSourceName;
    at = StoreSized(at, source_name.data(), static_cast<uint32_t>(source_name.size()), 1);
  }
  if (own_wide) {
    entry->flags_ |= DirectoryTreeEntry::kOwnWideName;
    StoreSized(at, name.data(), static_cast<uint32_t>(name.size()), sizeof(wchar_t));
  } else if (IsAscii(engine, name)) {
    entry->flags_ |= DirectoryTreeEntry::kAsciiName;
  }
  if (folder != 0) {
    // Held before the number is stored, since the destructor releases any number other than 0.
    kit::HoldSourceFolder(folder);
    entry->source_folder_ = folder;
  }
  return entry;
}

DirectoryTreeChildren& DirectoryTreeEntryAccess::Children(DirectoryTreeEntry* folder) {
  // `folder` must be a directory: the destructor frees the list only for one.
  if (folder->children_ == nullptr) folder->children_ = new DirectoryTreeChildren;
  return *folder->children_;
}

int CompareEntryNamesNoCase(const DirectoryTreeEntry& a, const DirectoryTreeEntry& b) {
  return kit::sys::CompareNamesNoCase(WideName(a).view(), WideName(b).view());
}

bool EntryNamesEqualNoCase(const DirectoryTreeEntry& a, const DirectoryTreeEntry& b) {
  return kit::sys::NamesEqualNoCase(WideName(a).view(), WideName(b).view());
}

bool EntryNamesEqual(const DirectoryTreeEntry& a, const DirectoryTreeEntry& b) {
  return WideName(a).view() == WideName(b).view();
}

bool EntryNameLess(const DirectoryTreeEntry& a, const DirectoryTreeEntry& b) {
  const WideName x(a);
  const WideName y(b);
  const int folded = kit::sys::CompareNamesNoCase(x.view(), y.view());
  // Names that differ only in case fall back to exact order, so README sorts before readme and the
  // order does not depend on the input.
  return folded != 0 ? folded < 0 : x.view() < y.view();
}
