// The directory and file items of an image (IFsiDirectoryItem,
// IFsiFileItem), each over one node of the image's tree (fsi_tree.h).
// Private to imapi2fs/.
//
// An item made by CreateDirectoryItem or CreateFileItem is detached until
// a directory's Add takes it; from then on the same item object is the
// node in the tree, so that what is added to it later lands in the image.
// get_Item hands out a new item object over an existing node each time.
//
// Results, where the interfaces leave them open: a null out pointer or
// stream E_POINTER; a malformed path or name IMAPI_E_INVALID_PARAM; a
// missing item IMAPI_E_ITEM_NOT_FOUND; a missing parent directory
// IMAPI_E_DIR_NOT_FOUND; a path through a file IMAPI_E_NOT_DIR; a name
// already in the directory IMAPI_E_DUP_NAME (nothing changed); an item
// of another image, or one already in a tree, IMAPI_E_NOT_IN_FILE_SYSTEM;
// a stream whose size cannot be read IMAPI_E_DATA_STREAM_CREATE_FAILURE.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_ITEMS_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_ITEMS_H_

#include <imapi2fs.h>

#include <memory>

#include "fsi_tree.h"

namespace winapi {
namespace imapi2fs {

// A new item object over `node` of `tree`: a directory item for a
// directory, a file item for a file. *out receives IFsiItem.
HRESULT MakeItem(const std::shared_ptr<FsiTree>& tree, const FsiNodeRef& node,
                 REFIID riid, void** out);

// The tree and node behind an item of ours; false for any other object.
bool ItemParts(IFsiItem* item, std::shared_ptr<FsiTree>* tree, FsiNodeRef* node);

// The port clock's now, as item times are stamped.
iso9660::Timestamp NowStamp();

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_ITEMS_H_
