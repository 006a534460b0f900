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
template <typename Text, typename Place>
void PackNames(const std::vector<Text>& names, Text* blob, Place place) {
  size_t units = 0;
  for (const Text& name : names) units += name.size();
  blob->reserve(units);
  for (size_t i = 0; i < names.size(); ++i) {
    place(i, static_cast<uint32_t>(blob->size()), static_cast<uint16_t>(names[i].size()));
    *blob += names[i];
  }
}

void NameItems(const ImageOptions& options, bool joliet, const Node& folder, Dir* dir) {
  std::vector<FolderEntryName> entries;
  entries.reserve(dir->items.size());
  for (const auto& child : folder.children()) {
    entries.push_back({child->name(), child->is_directory()});
  }
  const std::vector<std::string> iso = IsoFolderNames(entries, options.iso);
  PackNames(iso, &dir->iso_names, [dir](size_t i, uint32_t at, uint16_t length) {
    dir->items[i].iso_at = at;
    dir->items[i].iso_length = length;
  });
  if (joliet) {
    const std::vector<std::u16string> names = JolietFolderNames(entries, options.joliet);
    PackNames(names, &dir->joliet_names, [dir](size_t i, uint32_t at, uint16_t length) {
      dir->items[i].joliet_at = at;
      dir->items[i].joliet_length = length;
    });
  }
  dir->iso_order.resize(dir->items.size());
  for (size_t i = 0; i < dir->items.size(); ++i) dir->iso_order[i] = static_cast<int>(i);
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

// Path-table order: level by level, each directory's subdirectories in the
// order of their identifiers, which is what a breadth-first walk over the
// sorted directories gives.
std::vector<int> PathOrder(const Plan& plan, bool joliet) {
  std::vector<int> order{0};
  for (size_t i = 0; i < order.size(); ++i) {
    const Dir& dir = plan.dirs[order[i]];
    for (int index : joliet ? dir.joliet_order : dir.iso_order) {
      if (dir.items[index].dir >= 0) order.push_back(dir.items[index].dir);
    }
  }
  return order;
}

// The extent size of a directory: its records placed as the writer places
// them, "." and ".." first.
uint32_t DirectoryBytes(const Plan& plan, const Dir& dir, bool joliet) {
  size_t end = 0;
  auto add = [&end](size_t length) { end = PlaceRecord(end, length) + length; };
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
  return item.iso_length + (item.dir < 0 && !plan.omit_version ? 2 : 0);
}

size_t JolietIdentifierBytes(const Plan& plan, const Item& item) {
  return 2 * (item.joliet_length + (item.dir < 0 && !plan.omit_version ? 2 : 0));
}

Status MakePlan(const Tree& tree, const ImageOptions& options, Plan* plan) {
  if (options.gmt_offset_minutes < -720 || options.gmt_offset_minutes > 780 ||
      options.gmt_offset_minutes % 15 != 0) {
    return Status(StatusCode::kInvalidArgument,
                  "time zone offset must be a multiple of 15 minutes");
  }
  plan->joliet = options.joliet.enabled;
  plan->boot = options.boot.enabled;
  plan->omit_version = options.iso.omit_version;
  plan->first_sector = options.first_sector;
  const uint64_t file_limit =
      std::min<uint64_t>(options.max_file_size, 0xFFFFFFFFull + 1);

  plan->creation_time = options.creation_time;
  plan->gmt_offset_minutes = options.gmt_offset_minutes;
  const Node* boot_node = nullptr;
  if (options.boot.enabled && !options.boot.tree_path.empty()) {
    boot_node = tree.Lookup(options.boot.tree_path);
  }

  // Gather both kinds of entries, directory by directory.
  std::vector<const Node*> dir_nodes{tree.root()};
  plan->dirs.push_back(Dir());
  plan->dirs[0].mtime = tree.root()->mtime();
  plan->dirs[0].hidden = tree.root()->hidden();
  for (size_t d = 0; d < plan->dirs.size(); ++d) {
    const Node* node = dir_nodes[d];
    std::vector<Item> items;
    items.reserve(node->children().size());
    for (const auto& child : node->children()) {
      Item item;
      item.mtime = child->mtime();
      item.hidden = child->hidden();
      if (child->is_directory()) {
        if (plan->dirs.size() >= 65535) {
          return Status(StatusCode::kTooLarge,
                        "more than 65,535 directories in one image");
        }
        item.dir = static_cast<int>(plan->dirs.size());
        dir_nodes.push_back(child.get());
        plan->dirs.push_back(Dir());
        plan->dirs.back().mtime = child->mtime();
        plan->dirs.back().hidden = child->hidden();
        plan->dirs.back().parent = static_cast<int>(d);
        plan->dirs.back().item_in_parent = static_cast<int>(items.size());
      } else {
        if (child->size() >= file_limit) {
          return Status(StatusCode::kTooLarge,
                        child->Path() + " is too large for the image (" +
                            std::to_string(child->size()) + " bytes)");
        }
        item.file = static_cast<int>(plan->files.size());
        if (child.get() == boot_node) plan->boot_file = item.file;
        plan->files.push_back(File{child->size(), 0});
        plan->file_nodes.push_back(child.get());
      }
      items.push_back(std::move(item));
    }
    plan->dirs[d].items = std::move(items);
    NameItems(options, plan->joliet, *node, &plan->dirs[d]);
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
    if (!boot.tree_path.empty()) {
      if (boot_node == nullptr || boot_node->is_directory()) {
        return Status(StatusCode::kInvalidArgument,
                      "boot image " + boot.tree_path + " is not a file of the tree");
      }
      plan->boot_size = boot_node->size();
    } else if (boot.image) {
      plan->standalone_boot = boot.image;
      plan->boot_size = boot.image->size();
    } else {
      return Status(StatusCode::kInvalidArgument, "bootable without a boot image");
    }
    if (plan->boot_size == 0 || plan->boot_size >= file_limit) {
      return Status(StatusCode::kInvalidArgument,
                    "the boot image is empty or too large");
    }
  }

  // Sectors, in the order the header of image.h gives.
  uint64_t next = 16;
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
  for (int d : plan->iso_path_order) {
    Dir& dir = plan->dirs[d];
    dir.iso_bytes = DirectoryBytes(*plan, dir, false);
    dir.iso_sector = static_cast<uint32_t>(next);
    next += dir.iso_bytes / kSectorSize;
  }
  for (int d : plan->joliet_path_order) {
    Dir& dir = plan->dirs[d];
    dir.joliet_bytes = DirectoryBytes(*plan, dir, true);
    dir.joliet_sector = static_cast<uint32_t>(next);
    next += dir.joliet_bytes / kSectorSize;
  }
  plan->metadata_sectors = static_cast<uint32_t>(next);
  if (plan->standalone_boot) {
    plan->boot_sector = static_cast<uint32_t>(next);
    next += SectorsFor(plan->boot_size);
  }
  for (int d : plan->iso_path_order) {
    const Dir& dir = plan->dirs[d];
    for (int index : dir.iso_order) {
      const Item& item = dir.items[index];
      if (item.file < 0) continue;
      File& file = plan->files[item.file];
      if (file.size == 0) continue;
      file.sector = static_cast<uint32_t>(next);
      next += SectorsFor(file.size);
      if (next + plan->first_sector > 0xFFFFFFFFull) {
        return Status(StatusCode::kTooLarge,
                      "the image exceeds 2^32 sectors");
      }
    }
  }
  if (plan->boot_file >= 0) plan->boot_sector = plan->files[plan->boot_file].sector;
  plan->total_sectors = static_cast<uint32_t>(next);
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
