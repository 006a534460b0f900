// The layout step: names for both trees, sorted directories, path-table
// order, then a sector for everything.
#include <algorithm>
#include <string>

#include "iso9660/names.h"
#include "layout_plan.h"

namespace iso9660 {
namespace plan {
namespace {

// Appends `names` to `blob`, sized once, telling `place` where each lands.
// A narrower blob takes each unit as it is: the caller has checked that
// every unit fits.
template <typename Blob, typename Text, typename Place>
void PackNames(const std::vector<Text>& names, Blob* blob, Place place) {
  size_t units = 0;
  for (const Text& name : names) units += name.size();
  blob->reserve(units);
  for (size_t i = 0; i < names.size(); ++i) {
    // Eight bits are enough for a length: the folder naming limits ISO names to 207 characters and
    // Joliet names to 108 units.
    place(i, static_cast<uint32_t>(blob->size()), static_cast<uint8_t>(names[i].size()));
    for (const auto unit : names[i]) {
      blob->push_back(static_cast<typename Blob::value_type>(unit));
    }
  }
}

bool FitsInBytes(const std::vector<std::u16string>& names) {
  return std::all_of(names.begin(), names.end(), [](const std::u16string& name) {
    return std::all_of(name.begin(), name.end(), [](char16_t unit) { return unit < 0x100; });
  });
}

// Names one folder's items and sorts them for each tree. `entries` and dir->items must run in
// parallel, since entry i names item i.
void NameItems(const ImageOptions& options, bool joliet,
               const std::vector<FolderEntryName>& entries, Dir* dir) {
  {
    // Gone before the Joliet names are made: a big folder's names are the
    // peak of the layout.
    const std::vector<std::string> iso = IsoFolderNames(entries, options.iso);
    PackNames(iso, &dir->iso_names, [dir](size_t i, uint32_t at, uint8_t length) {
      dir->items[i].iso_at = at;
      dir->items[i].iso_length = length;
    });
  }
  if (joliet) {
    const std::vector<std::u16string> names = JolietFolderNames(entries, options.joliet);
    auto place = [dir](size_t i, uint32_t at, uint8_t length) {
      dir->items[i].joliet_at = at;
      dir->items[i].joliet_length = length;
    };
    // One unit of 0x100 or above makes the whole folder use the wide blob; otherwise every name
    // takes one byte per unit in memory.
    dir->joliet_narrow = FitsInBytes(names);
    if (dir->joliet_narrow) {
      PackNames(names, &dir->joliet_narrow_names, place);
    } else {
      PackNames(names, &dir->joliet_wide_names, place);
    }
  }
  // The orders hold item indexes, so the items themselves stay in source order, where
  // item_in_parent and the source handles expect them.
  dir->iso_order.resize(dir->items.size());
  for (size_t i = 0; i < dir->items.size(); ++i) dir->iso_order[i] = static_cast<int>(i);
  // Without Joliet this stays a plain source-order list that the layout does not use.
  dir->joliet_order = dir->iso_order;
  std::sort(dir->iso_order.begin(), dir->iso_order.end(),
            [dir](int a, int b) {
              return IsoNameOf(*dir, dir->items[a]) < IsoNameOf(*dir, dir->items[b]);
            });
  if (joliet) {
    std::sort(dir->joliet_order.begin(), dir->joliet_order.end(),
              [dir](int a, int b) {
                return JolietNameOf(*dir, dir->items[a]) < JolietNameOf(*dir, dir->items[b]);
              });
  }
}

// "/a/b/name" for an entry of directory `d`, by source names, for messages:
// the plan keeps only on-disc names, so the ancestors' names are read from
// the tree again.
std::string SourcePathOf(const TreeView& tree, const std::vector<TreeView::Handle>& dir_handles,
                         const Plan& plan, int d, const std::string& name) {
  std::string path = "/" + name;
  TreeView::Entry ancestor;
  // Climbs from `d` to the root, putting one name in front at each step. An item's index equals
  // its child index in the tree, which is why item_in_parent can be used to ask the tree again.
  for (; d != 0; d = plan.dirs[d].parent) {
    const Dir& dir = plan.dirs[d];
    if (!tree.Child(dir_handles[dir.parent], static_cast<size_t>(dir.item_in_parent), &ancestor)
             .ok()) {
      // A message with a shortened path is better than losing the original error to this one.
      break;
    }
    path = "/" + ancestor.name + path;
  }
  return path;
}

// Path-table order: level by level, each directory's subdirectories in the
// order of their identifiers, which is what a breadth-first walk over the
// sorted directories gives.
std::vector<int> PathOrder(const Plan& plan, bool joliet) {
  std::vector<int> order{0};
  // `order` is its own queue and grows during the walk, hence the index. A root with A and B,
  // where A holds X, gives root, A, B, X.
  for (size_t i = 0; i < order.size(); ++i) {
    const Dir& dir = plan.dirs[order[i]];
    for (int index : joliet ? dir.joliet_order : dir.iso_order) {
      if (dir.items[index].is_directory()) order.push_back(dir.items[index].dir());
    }
  }
  return order;
}

// The extent size of a directory: its records placed as the writer places
// them, "." and ".." first.
uint32_t DirectoryBytes(const Plan& plan, const Dir& dir, bool joliet) {
  size_t end = 0;
  // Must match DirectoryWriter::Add step for step, as the writer trusts this size.
  auto add = [&end](size_t length) { end = PlaceRecord(end, length) + length; };
  // The two fixed records take 34 bytes each. With one file recorded as A.TXT;1, whose record
  // takes 40, the end is 108, which rounds up to one sector.
  add(RecordLength(1));
  add(RecordLength(1));
  for (int index : RecordOrder(dir, joliet)) {
    const Item& item = dir.items[index];
    add(RecordLength(joliet ? JolietIdentifierBytes(plan, item)
                            : IsoIdentifierBytes(plan, item)));
  }
  return SectorsFor(end) * kSectorSize;
}

uint32_t PathTableBytes(const Plan& plan, bool joliet) {
  uint64_t bytes = 0;
  const std::vector<int>& order =
      joliet ? plan.joliet_path_order : plan.iso_path_order;
  for (int d : order) {
    // The root and a directory ABC need 10 + 12 = 22 bytes in the ISO table: 8 fixed bytes each,
    // the identifier, and a pad byte when its length is odd. In Joliet ABC takes 6 bytes, giving
    // 10 + 14 = 24.
    size_t id = 1;  // the root's single zero byte
    if (d != 0) {
      const Dir& dir = plan.dirs[d];
      const Item& item = plan.dirs[dir.parent].items[dir.item_in_parent];
      id = joliet ? size_t{item.joliet_length} * 2 : item.iso_length;
    }
    bytes += PathRecordLength(id);
  }
  return static_cast<uint32_t>(bytes);
}

}  // namespace

size_t IsoIdentifierBytes(const Plan& plan, const Item& item) {
  return item.iso_length + (!item.is_directory() && !plan.omit_version ? 2 : 0);
}

size_t JolietIdentifierBytes(const Plan& plan, const Item& item) {
  // The version adds two units, doubled to four bytes like the rest of the name.
  return 2 * (item.joliet_length + (!item.is_directory() && !plan.omit_version ? 2 : 0));
}

// Fills an empty plan in a fixed sequence: gather and name the entries, number the directories,
// check the boot image, then hand out sectors. Each stage reads what the one before it stored. On
// failure the plan is left half filled and must not be used.
Status MakePlan(const TreeView& tree, const ImageOptions& options, Plan* plan) {
  if (options.gmt_offset_minutes < -720 || options.gmt_offset_minutes > 780 ||
      options.gmt_offset_minutes % 15 != 0) {
    return Status(StatusCode::kInvalidArgument,
                  "time zone offset must be a multiple of 15 minutes");
  }
  plan->joliet = options.joliet.enabled;
  plan->boot = options.boot.enabled;
  plan->omit_version = options.iso.omit_version;
  plan->first_sector = options.first_sector;
  // The limit itself is refused. At its highest, 2^32, the largest file accepted has 4,294,967,295
  // bytes, which still fits the 32-bit size field.
  const uint64_t file_limit =
      std::min<uint64_t>(options.max_file_size, 0xFFFFFFFFull + 1);

  plan->creation_time = options.creation_time;
  plan->gmt_offset_minutes = options.gmt_offset_minutes;
  TreeView::Entry entry;
  Status status = tree.Root(&entry);
  if (!status.ok()) return status;
  TreeView::Handle boot_handle = nullptr;
  if (options.boot.enabled && !options.boot.tree_path.empty()) {
    boot_handle = tree.Lookup(options.boot.tree_path);
  }

  // Gather both kinds of entries, directory by directory.
  std::vector<TreeView::Handle> dir_handles{entry.handle};
  plan->dirs.push_back(Dir());
  plan->dirs[0].mtime = entry.mtime;
  plan->dirs[0].hidden = entry.hidden;
  std::vector<FolderEntryName> names;
  // plan->dirs grows while it is walked, so subdirectories are gathered in later rounds without
  // recursion. dir_handles grows along with it and keeps the same indexes.
  for (size_t d = 0; d < plan->dirs.size(); ++d) {
    const TreeView::Handle folder = dir_handles[d];
    const size_t count = tree.ChildCount(folder);
    // Collected outside the plan, because adding a subdirectory may move plan->dirs and leave a
    // reference to the current directory dangling.
    std::vector<Item> items;
    items.reserve(count);
    names.clear();
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      status = tree.Child(folder, i, &entry);
      if (!status.ok()) return status;
      Item item;
      item.set_mtime(entry.mtime);
      if (entry.hidden) item.flags |= Item::kHidden;
      if (entry.is_directory) {
        // Directory numbers are 16 bits wide and start at 1, so 65,535 directories, the root
        // included, is the most that can be numbered.
        if (plan->dirs.size() >= 65535) {
          return Status(StatusCode::kTooLarge,
                        "more than 65,535 directories in one image");
        }
        item.flags |= Item::kDirectory;
        // For a directory this field holds its index in plan->dirs, which is the slot pushed just
        // below; for a file it holds the size.
        item.size_or_dir = static_cast<uint32_t>(plan->dirs.size());
        dir_handles.push_back(entry.handle);
        plan->dirs.push_back(Dir());
        plan->dirs.back().mtime = entry.mtime;
        plan->dirs.back().hidden = entry.hidden;
        plan->dirs.back().parent = static_cast<int>(d);
        plan->dirs.back().item_in_parent = static_cast<int>(items.size());
      } else {
        if (entry.size >= file_limit) {
          return Status(StatusCode::kTooLarge,
                        SourcePathOf(tree, dir_handles, *plan, static_cast<int>(d), entry.name) +
                            " is too large for the image (" + std::to_string(entry.size) +
                            " bytes)");
        }
        // Only files are compared, so a boot path that names a directory leaves boot_dir unset and
        // is refused later.
        if (entry.handle == boot_handle) {
          plan->boot_dir = static_cast<int>(d);
          plan->boot_item = static_cast<int>(items.size());
        }
        item.size_or_dir = static_cast<uint32_t>(entry.size);
        // Image building takes these handles in the same order, again passing over empty files.
        if (entry.size != 0) plan->source_handles.push_back(entry.handle);
      }
      items.push_back(std::move(item));
      names.push_back({std::move(entry.name), entry.is_directory});
    }
    plan->dirs[d].items = std::move(items);
    // Names are made once the folder is complete, since keeping them unique needs all of its
    // entries.
    NameItems(options, plan->joliet, names, &plan->dirs[d]);
  }
  plan->iso_path_order = PathOrder(*plan, false);
  for (size_t i = 0; i < plan->iso_path_order.size(); ++i) {
    plan->dirs[plan->iso_path_order[i]].iso_number = static_cast<uint16_t>(i + 1);
  }
  if (plan->joliet) {
    plan->joliet_path_order = PathOrder(*plan, true);
    for (size_t i = 0; i < plan->joliet_path_order.size(); ++i) {
      plan->dirs[plan->joliet_path_order[i]].joliet_number =
          static_cast<uint16_t>(i + 1);
    }
  }

  if (plan->boot) {
    const BootOptions& boot = options.boot;
    // A path in the tree takes precedence over a separate boot image when both are given.
    if (!boot.tree_path.empty()) {
      if (plan->boot_dir < 0) {
        return Status(StatusCode::kInvalidArgument,
                      "boot image " + boot.tree_path + " is not a file of the tree");
      }
      plan->boot_size = plan->dirs[plan->boot_dir].items[plan->boot_item].size();
    } else if (boot.image) {
      plan->standalone_boot = boot.image;
      plan->boot_size = boot.image->size();
    } else {
      return Status(StatusCode::kInvalidArgument, "bootable without a boot image");
    }
    // An empty boot image would get no sector that the boot catalog could point to.
    if (plan->boot_size == 0 || plan->boot_size >= file_limit) {
      return Status(StatusCode::kInvalidArgument,
                    "the boot image is empty or too large");
    }
  }

  // Sectors, in the order the header of image.h gives.
  uint64_t next = 16;
  // The first 16 sectors are the system area. With boot and Joliet the descriptors take 16 to 19;
  // if each path table fits one sector, the tables take 20 to 23, the catalog 24, and the root
  // directory starts at 25.
  plan->pvd = static_cast<uint32_t>(next++);
  if (plan->boot) plan->boot_record = static_cast<uint32_t>(next++);
  if (plan->joliet) plan->svd = static_cast<uint32_t>(next++);
  plan->terminator = static_cast<uint32_t>(next++);
  plan->iso_path_table_bytes = PathTableBytes(*plan, false);
  plan->iso_path_table_l = static_cast<uint32_t>(next);
  next += SectorsFor(plan->iso_path_table_bytes);
  plan->iso_path_table_m = static_cast<uint32_t>(next);
  next += SectorsFor(plan->iso_path_table_bytes);
  if (plan->joliet) {
    plan->joliet_path_table_bytes = PathTableBytes(*plan, true);
    plan->joliet_path_table_l = static_cast<uint32_t>(next);
    next += SectorsFor(plan->joliet_path_table_bytes);
    plan->joliet_path_table_m = static_cast<uint32_t>(next);
    next += SectorsFor(plan->joliet_path_table_bytes);
  }
  if (plan->boot) plan->boot_catalog = static_cast<uint32_t>(next++);
  // Sectors rise in path-table order with no gaps between directories. DirectoryAt's binary search
  // and ReadMetadata's walk from one directory to the next both depend on that.
  for (int d : plan->iso_path_order) {
    Dir& dir = plan->dirs[d];
    dir.iso_bytes = DirectoryBytes(*plan, dir, false);
    dir.iso_sector = static_cast<uint32_t>(next);
    next += dir.iso_bytes / kSectorSize;
  }
  // The list is empty without Joliet, so the loop then adds nothing.
  for (int d : plan->joliet_path_order) {
    Dir& dir = plan->dirs[d];
    dir.joliet_bytes = DirectoryBytes(*plan, dir, true);
    dir.joliet_sector = static_cast<uint32_t>(next);
    next += dir.joliet_bytes / kSectorSize;
  }
  // Everything before this sector is produced from the plan; file data begins here.
  plan->metadata_sectors = static_cast<uint32_t>(next);
  if (plan->standalone_boot) {
    plan->boot_sector = static_cast<uint32_t>(next);
    next += SectorsFor(plan->boot_size);
  }
  // File data follows the order of the ISO tree, and both trees point to the same sectors.
  for (int d : plan->iso_path_order) {
    Dir& dir = plan->dirs[d];
    for (int index : dir.iso_order) {
      Item& item = dir.items[index];
      if (item.is_directory() || item.size() == 0) continue;
      item.sector = static_cast<uint32_t>(next);
      next += SectorsFor(item.size());
      // Tested after each file, with first_sector included, because recorded sector numbers are
      // absolute and only 32 bits wide.
      if (next + plan->first_sector > 0xFFFFFFFFull) {
        return Status(StatusCode::kTooLarge,
                      "the image exceeds 2^32 sectors");
      }
    }
  }
  // A boot image from the tree gets no copy of its own: the boot sector is that file's sector,
  // known only after the loop above.
  if (plan->boot_dir >= 0) {
    plan->boot_sector = plan->dirs[plan->boot_dir].items[plan->boot_item].sector;
  }
  plan->total_sectors = static_cast<uint32_t>(next);
  // Zero means no limit. The limit covers first_sector too, while the message gives the image's
  // own sectors only.
  if (options.max_sectors != 0 &&
      uint64_t{plan->first_sector} + next > options.max_sectors) {
    return Status(StatusCode::kNoSpace,
                  "the image needs " + std::to_string(next) +
                      " sectors, more than the " +
                      std::to_string(options.max_sectors) + " allowed");
  }
  return Status();
}

}  // namespace plan
}  // namespace iso9660
