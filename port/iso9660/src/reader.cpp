/*
 * Opens an ISO 9660 volume over a sector source and serves listings, path lookups, file reads and
 * tree walks from it. Open must succeed first, because ReadDescriptors fills in the root entry,
 * the choice between primary and Joliet names, and the sector bound that later reads are checked
 * against. List, Lookup and Walk all get their folders from Listed, which parses a directory once
 * through ReadListing and keeps the result in a cache keyed by extent. Directory and file data
 * both come through ReadBytes, which maps volume addresses to sectors of the source.
 */
#include "iso9660/reader.h"

#include <string.h>

#include <algorithm>
#include <unordered_set>

#include "iso9660/names.h"
#include "iso9660/sector_size.h"
#include "name_fold.h"
#include "on_disc.h"
#include "path_parts.h"

namespace iso9660 {
namespace {

constexpr uint32_t kSector = kSectorSize;
constexpr int kMaxDescriptors = 64;  // a set longer than this is hostile
// Entries the listing cache holds at most: enough for every folder of a
// large disc, too few for a hostile image to exhaust memory with.
constexpr size_t kCachedEntriesMax = 200000;

Status Corrupt(const std::string& what) {
  return Status(StatusCode::kCorrupt, what);
}

// Byte 88 starts the escape sequences field of a supplementary descriptor. The three accepted
// endings are the Joliet UCS-2 levels; other supplementary descriptors are passed over.
bool HasJolietEscape(const uint8_t* d) {
  return d[88] == 0x25 && d[89] == 0x2F &&
         (d[90] == 0x40 || d[90] == 0x43 || d[90] == 0x45);
}

std::string TrimmedAscii(const uint8_t* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Joliet text is big-endian, so the high byte comes first. An odd last byte is dropped: 5 bytes
// give 2 units.
std::u16string Ucs2(const uint8_t* p, size_t bytes) {
  std::u16string s;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    s.push_back(static_cast<char16_t>((p[i] << 8) | p[i + 1]));
  }
  return s;
}

std::string TrimmedUcs2(const uint8_t* p, size_t bytes) {
  std::u16string s = Ucs2(p, bytes);
  while (!s.empty() && (s.back() == u' ' || s.back() == 0)) s.pop_back();
  return Utf16ToUtf8(s);
}

// Names from the disc never carry a separator or a NUL into our paths.
void Sanitize(std::string* name) {
  for (char& c : *name) {
    if (c == '/' || c == '\0' || c == '\\') c = '_';
  }
}

// Decodes one directory record at `r`, of which at most `available` bytes may be read. False means
// the record is malformed. For the self and parent records `special` is set and the name is left
// untouched, so callers must test it before using the entry.
bool ParseRecord(const uint8_t* r, size_t available, bool joliet,
                 Entry* entry, bool* special) {
  const size_t length = r[0];
  // 34 is the 33-byte head plus the shortest identifier, one byte. The upper bound keeps every
  // later access inside the caller's data.
  if (length < 34 || length > available) return false;
  const size_t id_length = r[32];
  if (id_length == 0 || 33 + id_length > length) return false;
  // Extent and length are stored in both byte orders; the little-endian half is the one used.
  entry->extent = disc::GetLe32(r + 2);
  entry->size = disc::GetLe32(r + 10);
  entry->mtime = disc::GetDate7(r + 18);
  entry->is_directory = (r[25] & 0x02) != 0;
  entry->hidden = (r[25] & 0x01) != 0;
  const uint8_t* id = r + 33;
  *special = id_length == 1 && (id[0] == 0 || id[0] == 1);
  // Identifiers 0 and 1 stand for the directory itself and its parent, not for names, so there is
  // nothing to decode.
  if (*special) return true;
  std::string name;
  if (joliet) {
    std::u16string wide = Ucs2(id, id_length);
    const size_t semi = wide.rfind(u';');
    // Cuts the version suffix from file names, so "README.TXT;1" becomes "README.TXT". Directories
    // carry no version and keep a semicolon as part of the name.
    if (semi != std::u16string::npos && !entry->is_directory) wide.resize(semi);
    name = Utf16ToUtf8(wide);
  } else {
    std::string raw(reinterpret_cast<const char*>(id), id_length);
    const size_t semi = raw.rfind(';');
    if (semi != std::string::npos && !entry->is_directory) raw.resize(semi);
    for (unsigned char c : raw) {  // d-characters; anything else as Latin-1
      if (c < 0x80) {
        name.push_back(static_cast<char>(c));
      } else {
        // Two-byte UTF-8 for 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
        name.push_back(static_cast<char>(0xC0 | (c >> 6)));
        name.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
  }
  Sanitize(&name);
  // Lookup gives "." and ".." a meaning of their own, so an entry with such a name could not be
  // reached by path.
  if (name.empty() || name == "." || name == "..") name = "_";
  entry->name = std::move(name);
  return true;
}

// Applied both to cached names and to looked-up components, so "README" finds "README." and the
// reverse. At least one character stays: "..." becomes ".".
std::string WithoutTrailingDots(const std::string& name) {
  size_t end = name.size();
  while (end > 1 && name[end - 1] == '.') --end;
  return name.substr(0, end);
}

}  // namespace

Reader::Reader(std::shared_ptr<SectorSource> sectors,
               const ReaderOptions& options)
    : sectors_(std::move(sectors)), options_(options) {}

std::unique_ptr<Reader> Reader::Open(std::shared_ptr<SectorSource> sectors,
                                     const ReaderOptions& options,
                                     Status* status) {
  if (!sectors) {
    *status = Status(StatusCode::kInvalidArgument, "no sector source");
    return nullptr;
  }
  // The constructor does no reading; a reader is handed out once its descriptors have been
  // accepted.
  std::unique_ptr<Reader> reader(new Reader(std::move(sectors), options));
  *status = reader->ReadDescriptors();
  if (!status->ok()) return nullptr;
  return reader;
}

std::unique_ptr<Reader> Reader::OpenFile(const std::string& path,
                                         const ReaderOptions& options,
                                         Status* status) {
  std::shared_ptr<SectorSource> sectors = OpenSectorFile(path, status);
  if (!sectors) return nullptr;
  return Open(std::move(sectors), options, status);
}

// Scans the descriptor set from sector 16 of the source, keeps the first primary and first Joliet
// descriptor, then fills the volume fields, the sector bound and the root entry from them.
Status Reader::ReadDescriptors() {
  const uint64_t count = sectors_->sector_count();
  std::vector<uint8_t> sector(kSector);
  std::vector<uint8_t> primary, joliet;
  // Sector 16 is counted from the start of the source, so first_sector is not applied here, unlike
  // in ReadBytes.
  for (int i = 0; i < kMaxDescriptors && uint64_t{16} + i < count; ++i) {
    Status status = sectors_->ReadSectors(16 + i, 1, sector.data());
    if (!status.ok()) return status;
    // A set without a terminator ends at the first sector lacking the signature; what was found
    // before it still counts.
    if (memcmp(sector.data() + 1, "CD001", 5) != 0) break;
    const uint8_t type = sector[0];
    if (type == 255) break;
    if (type == 1 && primary.empty()) {
      primary = sector;
    } else if (type == 2 && joliet.empty() && HasJolietEscape(sector.data())) {
      joliet = sector;
    } else if (type == 0 &&
               memcmp(sector.data() + 7, "EL TORITO SPECIFICATION", 23) == 0) {
      volume_.has_boot_record = true;
      volume_.boot_catalog_sector = disc::GetLe32(sector.data() + 0x47);
    }
  }
  if (primary.empty()) {
    return Corrupt("no ISO 9660 primary volume descriptor");
  }
  if (disc::GetLe16(primary.data() + 128) != kSector) {
    return Status(StatusCode::kUnsupported,
                  "logical blocks other than 2048 bytes");
  }
  volume_.primary_volume_id = TrimmedAscii(primary.data() + 40, 32);
  volume_.system_id = TrimmedAscii(primary.data() + 8, 32);
  volume_.volume_sectors = disc::GetLe32(primary.data() + 80);
  volume_.creation_time = disc::GetDate17(primary.data() + 813);
  volume_.modification_time = disc::GetDate17(primary.data() + 830);
  // The bound is an address on the volume, not an index into the source: with first_sector 1000
  // and 500 sectors present it is at most 1500, or less if the descriptor declares a smaller
  // volume.
  limit_sectors_ = std::min<uint64_t>(volume_.volume_sectors,
                                      uint64_t{options_.first_sector} + count);
  const bool use_joliet = options_.prefer_joliet && !joliet.empty();
  const std::vector<uint8_t>& chosen = use_joliet ? joliet : primary;
  volume_.joliet = use_joliet;
  volume_.volume_id = use_joliet ? TrimmedUcs2(joliet.data() + 40, 32)
                                 : volume_.primary_volume_id;
  bool special = false;
  // The root record's identifier is the single byte 0, which ParseRecord handles before it looks
  // at the name encoding, so false serves for Joliet too.
  if (!ParseRecord(chosen.data() + 156, 34, false, &root_, &special) ||
      !root_.is_directory) {
    return Corrupt("bad root directory record");
  }
  root_.name.clear();
  return Status();
}

Status Reader::ReadBytes(uint64_t lba, uint64_t offset, void* buffer,
                         size_t length) {
  // Whole sectors go straight into the caller's buffer; only the edges pass
  // through a bounce sector.
  auto* out = static_cast<uint8_t*>(buffer);
  // Extents are volume addresses while the source counts from 0, so first_sector is subtracted.
  // Callers check that the extent is not below it, or this unsigned value would wrap.
  uint64_t sector = lba + offset / kSector - options_.first_sector;
  size_t skip = static_cast<size_t>(offset % kSector);
  uint8_t bounce[kSector];
  while (length > 0) {
    if (skip == 0 && length >= kSector) {
      // One call moves at most 512 sectors, 1 MiB; the loop fetches the rest.
      const uint32_t n = static_cast<uint32_t>(
          std::min<size_t>(length / kSector, 512));
      Status status = sectors_->ReadSectors(sector, n, out);
      if (!status.ok()) return status;
      sector += n;
      out += size_t{n} * kSector;
      length -= size_t{n} * kSector;
      continue;
    }
    Status status = sectors_->ReadSectors(sector, 1, bounce);
    if (!status.ok()) return status;
    // Takes what is left of this sector or of the request. Offset 5000 with length 3000 starts 904
    // bytes into sector 2, copies 1144 bytes, then 1856 from sector 3.
    const size_t n = std::min(length, kSector - skip);
    memcpy(out, bounce + skip, n);
    out += n;
    length -= n;
    skip = 0;
    ++sector;
  }
  return Status();
}

Status Reader::ReadListing(const Entry& directory,
                           std::vector<Entry>* entries) {
  entries->clear();
  if (!directory.is_directory) {
    return Status(StatusCode::kNotADirectory, directory.name + " is a file");
  }
  // Checked before the buffer is allocated, since the size comes straight from the disc.
  if (directory.size > options_.max_directory_bytes) {
    return Corrupt("directory " + directory.name + " is implausibly large");
  }
  // Rounds up to whole sectors: 5000 bytes take 3.
  const uint64_t sectors = (directory.size + kSector - 1) / kSector;
  if (directory.extent < options_.first_sector ||
      uint64_t{directory.extent} + sectors > limit_sectors_) {
    return Corrupt("directory " + directory.name + " lies outside the volume");
  }
  std::vector<uint8_t> data(static_cast<size_t>(sectors * kSector));
  if (!data.empty()) {
    Status status = ReadBytes(directory.extent, 0, data.data(), data.size());
    if (!status.ok()) return status;
  }
  const size_t size = static_cast<size_t>(directory.size);
  size_t pos = 0;
  while (pos < size) {
    if (data[pos] == 0) {  // the rest of this sector is padding
      // Records do not cross sectors, so a zero length byte means the next one starts at the
      // following boundary: from 2000 on to 2048.
      pos = (pos / kSector + 1) * kSector;
      continue;
    }
    Entry entry;
    bool special = false;
    const size_t sector_end = std::min(size, (pos / kSector + 1) * kSector);
    if (!ParseRecord(data.data() + pos, sector_end - pos, volume_.joliet,
                     &entry, &special)) {
      entries->clear();
      return Corrupt("bad directory record in " + directory.name);
    }
    // ParseRecord has accepted a length of at least 34, so the loop always advances.
    pos += data[pos];
    if (!special) entries->push_back(std::move(entry));
  }
  return Status();
}

// The returned pointer refers into the cache and holds until a later call empties it; callers that
// need the entries longer copy them, as List does.
Status Reader::Listed(const Entry& directory, const Listing** listing) {
  auto cached = list_cache_.find(directory.extent);
  // A file entry may share its extent with a cached folder; it falls through so that ReadListing
  // can refuse it.
  if (cached != list_cache_.end() && directory.is_directory) {
    *listing = &cached->second;
    return Status();
  }
  Listing fresh;
  Status status = ReadListing(directory, &fresh.entries);
  if (!status.ok()) return status;
  for (size_t i = 0; i < fresh.entries.size(); ++i) {
    const std::string key = WithoutTrailingDots(fresh.entries[i].name);
    fresh.exact.emplace(key, i);  // the first of equal names wins
    fresh.folded.emplace(FoldCase(key), i);
  }
  // The whole cache is dropped rather than single folders. A folder larger than the limit is still
  // stored, alone, so the caller gets its listing.
  if (cached_entries_ + fresh.entries.size() > kCachedEntriesMax) {
    list_cache_.clear();
    cached_entries_ = 0;
  }
  cached_entries_ += fresh.entries.size();
  Listing& slot = list_cache_[directory.extent];
  slot = std::move(fresh);
  *listing = &slot;
  return Status();
}

Status Reader::List(const Entry& directory, std::vector<Entry>* entries) {
  const Listing* listing = nullptr;
  Status status = Listed(directory, &listing);
  if (!status.ok()) {
    entries->clear();
    return status;
  }
  *entries = listing->entries;
  return Status();
}

// Resolves the path from the root, keeping every ancestor on a stack so that ".." is a pop; at the
// root it has no effect. An empty path yields the root itself.
Status Reader::Lookup(const std::string& path, bool case_insensitive,
                      Entry* entry) {
  std::vector<Entry> stack{root_};
  for (const std::string& part : SplitPath(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    const Entry& at = stack.back();
    if (!at.is_directory) {
      return Status(StatusCode::kNotADirectory, at.name + " is a file");
    }
    const Listing* listing = nullptr;
    Status status = Listed(at, &listing);
    if (!status.ok()) return status;
    const std::string want = WithoutTrailingDots(part);
    // An exact spelling wins over a folded one.
    auto found = listing->exact.find(want);
    if (found == listing->exact.end() && case_insensitive) {
      found = listing->folded.find(FoldCase(want));
      if (found == listing->folded.end()) found = listing->exact.end();
    }
    if (found == listing->exact.end()) {
      return Status(StatusCode::kNotFound, part + " not found");
    }
    // Copied out of the listing, because the next step may empty the cache.
    stack.push_back(listing->entries[found->second]);
  }
  *entry = stack.back();
  return Status();
}

Status Reader::ReadFile(const Entry& file, uint64_t offset, void* buffer,
                        size_t length, size_t* read) {
  *read = 0;
  if (file.is_directory) {
    return Status(StatusCode::kIsADirectory, file.name + " is a directory");
  }
  // Reading at or past the end succeeds with zero bytes.
  if (offset >= file.size || length == 0) return Status();
  // The whole file must lie inside the bound, even when a small part is requested.
  const uint64_t sectors = (file.size + kSector - 1) / kSector;
  if (file.extent < options_.first_sector ||
      uint64_t{file.extent} + sectors > limit_sectors_) {
    return Corrupt("file " + file.name + " lies outside the volume");
  }
  const size_t n =
      static_cast<size_t>(std::min<uint64_t>(length, file.size - offset));
  Status status = ReadBytes(file.extent, offset, buffer, n);
  // On failure `read` stays 0, though part of the buffer may have been overwritten.
  if (status.ok()) *read = n;
  return status;
}

// Visits depth first, each folder before its contents, with paths relative to `directory`. A false
// return from `visit` ends the walk with an OK status.
Status Reader::Walk(
    const Entry& directory,
    const std::function<bool(const std::string&, const Entry&)>& visit,
    int max_depth) {
  struct Frame {
    std::vector<Entry> entries;
    size_t next = 0;
    std::string path;
  };
  // Extents of the folders entered so far. Meeting one again is reported as a loop, even if it is
  // a second entry for the same folder and not an ancestor.
  std::unordered_set<uint32_t> seen{directory.extent};
  std::vector<Frame> stack(1);
  Status status = List(directory, &stack[0].entries);
  if (!status.ok()) return status;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    // A copy, since pushing a frame below may reallocate the stack and invalidate `top`.
    const Entry entry = top.entries[top.next++];
    const std::string path =
        top.path.empty() ? entry.name : top.path + "/" + entry.name;
    if (!visit(path, entry)) return Status();
    if (!entry.is_directory) continue;
    // The starting folder counts as level one: with max_depth 1 its entries are visited, but the
    // first subfolder among them ends the walk with an error.
    if (static_cast<int>(stack.size()) >= max_depth) {
      return Corrupt("directories nested deeper than " +
                     std::to_string(max_depth) + " at " + path);
    }
    if (!seen.insert(entry.extent).second) {
      return Corrupt("directory loop at " + path);
    }
    Frame frame;
    frame.path = path;
    status = List(entry, &frame.entries);
    if (!status.ok()) return status;
    stack.push_back(std::move(frame));
  }
  return Status();
}

}  // namespace iso9660
