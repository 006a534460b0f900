/*
 * Works out the Joliet names a tree gets on disc and reports its totals and every name that
 * changes. ReportDiscTree clears the report and starts at the root; Visit names one folder's
 * children together, records each, and recurses with the child's disc path, all levels adding to
 * the same report.
 */
#include "kit/disc_report.h"

#include <iso9660/names.h>
#include <iso9660/sector_size.h>

#include "disc_name_options.h"
#include "kit_system.h"

namespace {

void Visit(const DirectoryTreeEntry& folder, const std::wstring& disc_folder,
           DiscReport* report) {
  std::vector<iso9660::FolderEntryName> names;
  const DirectoryTreeChildren& children = folder.children();
  names.reserve(children.size());
  for (const auto& child : children) {
    names.push_back({std::string(child->engine_name()), child->directory()});
  }
  const std::vector<std::u16string> disc =
      iso9660::JolietFolderNames(names, kit::DiscNameOptions());
  for (size_t i = 0; i < children.size(); ++i) {
    const DirectoryTreeEntry& child = *children[i];
    const std::wstring disc_name = kit::sys::NameFromEngine(iso9660::Utf16ToUtf8(disc[i]));
    const std::wstring disc_path = disc_folder + L"\\" + disc_name;
    const std::string source_path = child.SourcePath();
    const std::wstring source =
        source_path.empty() ? std::wstring() : kit::sys::WindowsPath(source_path);
    const std::wstring name = child.name();
    if (disc_name != name) {
      // An entry without a source is listed under its parent's disc path with its unchanged name.
      report->renamed.push_back({source.empty() ? disc_folder + L"\\" + name : source,
                                 disc_path});
    }
    if (child.directory()) {
      ++report->folders;
      Visit(child, disc_path, report);
    } else {
      ++report->files;
      report->file_bytes += child.size();
      // Rounds up: with 2048-byte sectors, 2049 bytes take 2 and an empty file 0.
      report->file_sectors += (child.size() + iso9660::kSectorSize - 1) / iso9660::kSectorSize;
      // Among files of equal size the last visited wins.
      if (child.size() >= report->largest_file) {
        report->largest_file = child.size();
        report->largest_source = source;
      }
    }
  }
}

}  // namespace

void ReportDiscTree(const DirectoryTree& tree, DiscReport* report) {
  *report = DiscReport();
  // The root itself is not counted.
  Visit(tree.root(), L"", report);
}
