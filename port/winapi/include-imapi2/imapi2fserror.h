// Result codes of the file-system image services (0xC0AAB1xx, 0xC0AAB2xx),
// declared from their published values. These are unrelated to the older
// 0x8004xxxx codes that share the IMAPI_E_ prefix.
//
// IMAPI_E_PROPERTY_NOT_ACCESSIBLE is not declared: no published value was
// found for it, and a guessed one could clash with a real code.
#ifndef ZARAZOD_PORT_IMAPI2FSERROR_H_
#define ZARAZOD_PORT_IMAPI2FSERROR_H_

#include <winerror.h>

// Internal error in the image builder.
#define IMAPI_E_FSI_INTERNAL_ERROR ((HRESULT)0xC0AAB100L)
// A parameter value is invalid.
#define IMAPI_E_INVALID_PARAM ((HRESULT)0xC0AAB101L)
// Object/property is read-only now.
#define IMAPI_E_READONLY ((HRESULT)0xC0AAB102L)
// No file system selected for output.
#define IMAPI_E_NO_OUTPUT ((HRESULT)0xC0AAB103L)
// Volume name not acceptable.
#define IMAPI_E_INVALID_VOLUME_NAME ((HRESULT)0xC0AAB104L)
// Date value not acceptable.
#define IMAPI_E_INVALID_DATE ((HRESULT)0xC0AAB105L)
// Cannot change this while the image has content.
#define IMAPI_E_FILE_SYSTEM_NOT_EMPTY ((HRESULT)0xC0AAB106L)
// Requested file-system set cannot be applied now (0xC0AAB107 is unused).
#define IMAPI_E_FILE_SYSTEM_CHANGE_NOT_ALLOWED ((HRESULT)0xC0AAB163L)
// Path names a directory, a file was expected.
#define IMAPI_E_NOT_FILE ((HRESULT)0xC0AAB108L)
// Path names a file, a directory was expected.
#define IMAPI_E_NOT_DIR ((HRESULT)0xC0AAB109L)
// Directory still has children.
#define IMAPI_E_DIR_NOT_EMPTY ((HRESULT)0xC0AAB10AL)
// Item does not belong to this image.
#define IMAPI_E_NOT_IN_FILE_SYSTEM ((HRESULT)0xC0AAB10BL)
// Path syntax invalid.
#define IMAPI_E_INVALID_PATH ((HRESULT)0xC0AAB110L)
// Name breaks the naming rules of a chosen file system.
#define IMAPI_E_RESTRICTED_NAME_VIOLATION ((HRESULT)0xC0AAB111L)
// An item with that name already exists in the directory.
#define IMAPI_E_DUP_NAME ((HRESULT)0xC0AAB112L)
// Could not generate a unique short name.
#define IMAPI_E_NO_UNIQUE_NAME ((HRESULT)0xC0AAB113L)
// Item not found.
#define IMAPI_E_ITEM_NOT_FOUND ((HRESULT)0xC0AAB118L)
// File not found in the image.
#define IMAPI_E_FILE_NOT_FOUND ((HRESULT)0xC0AAB119L)
// Directory not found in the image.
#define IMAPI_E_DIR_NOT_FOUND ((HRESULT)0xC0AAB11AL)
// Image would exceed the size limit.
#define IMAPI_E_IMAGE_SIZE_LIMIT ((HRESULT)0xC0AAB120L)
// Image too large for the media/file system.
#define IMAPI_E_IMAGE_TOO_BIG ((HRESULT)0xC0AAB121L)
// Source stream changed size/content.
#define IMAPI_E_DATA_STREAM_INCONSISTENCY ((HRESULT)0xC0AAB128L)
// Reading a source stream failed.
#define IMAPI_E_DATA_STREAM_READ_FAILURE ((HRESULT)0xC0AAB129L)
// Creating a stream for a file failed.
#define IMAPI_E_DATA_STREAM_CREATE_FAILURE ((HRESULT)0xC0AAB12AL)
// Reading a source directory failed.
#define IMAPI_E_DIRECTORY_READ_FAILURE ((HRESULT)0xC0AAB12BL)
// Directory count exceeds the file-system limit.
#define IMAPI_E_TOO_MANY_DIRS ((HRESULT)0xC0AAB130L)
// Directory depth exceeds ISO 9660 limit.
#define IMAPI_E_ISO9660_LEVELS ((HRESULT)0xC0AAB131L)
// A file is too large for the chosen file systems.
#define IMAPI_E_DATA_TOO_BIG ((HRESULT)0xC0AAB132L)
// Previous session's layout cannot be continued.
#define IMAPI_E_INCOMPATIBLE_PREVIOUS_SESSION ((HRESULT)0xC0AAB133L)
// Could not open the temporary stash file.
#define IMAPI_E_STASHFILE_OPEN_FAILURE ((HRESULT)0xC0AAB138L)
// Seek in the stash file failed.
#define IMAPI_E_STASHFILE_SEEK_FAILURE ((HRESULT)0xC0AAB139L)
// Write to the stash file failed.
#define IMAPI_E_STASHFILE_WRITE_FAILURE ((HRESULT)0xC0AAB13AL)
// Read from the stash file failed.
#define IMAPI_E_STASHFILE_READ_FAILURE ((HRESULT)0xC0AAB13BL)
// Working directory invalid.
#define IMAPI_E_INVALID_WORKING_DIRECTORY ((HRESULT)0xC0AAB140L)
// Not enough space in the working directory.
#define IMAPI_E_WORKING_DIRECTORY_SPACE ((HRESULT)0xC0AAB141L)
// Stash file could not be moved.
#define IMAPI_E_STASHFILE_MOVE ((HRESULT)0xC0AAB142L)
// Boot image data could not be read.
#define IMAPI_E_BOOT_IMAGE_DATA ((HRESULT)0xC0AAB148L)
// A boot object is already set / conflicts.
#define IMAPI_E_BOOT_OBJECT_CONFLICT ((HRESULT)0xC0AAB149L)
// Boot image size does not match the emulation type.
#define IMAPI_E_BOOT_EMULATION_IMAGE_SIZE_MISMATCH ((HRESULT)0xC0AAB14AL)
// Disc is empty; nothing to import.
#define IMAPI_E_EMPTY_DISC ((HRESULT)0xC0AAB150L)
// Disc has no file system this library can read.
#define IMAPI_E_NO_SUPPORTED_FILE_SYSTEM ((HRESULT)0xC0AAB151L)
// Requested file system is not on the disc.
#define IMAPI_E_FILE_SYSTEM_NOT_FOUND ((HRESULT)0xC0AAB152L)
// File system on disc is inconsistent.
#define IMAPI_E_FILE_SYSTEM_READ_CONSISTENCY_ERROR ((HRESULT)0xC0AAB153L)
// Disc uses a feature the reader cannot handle.
#define IMAPI_E_FILE_SYSTEM_FEATURE_NOT_SUPPORTED ((HRESULT)0xC0AAB154L)
// Import: a file name clashes with an existing directory.
#define IMAPI_E_IMPORT_TYPE_COLLISION_FILE_EXISTS_AS_DIRECTORY ((HRESULT)0xC0AAB155L)
// Import: seek failed.
#define IMAPI_E_IMPORT_SEEK_FAILURE ((HRESULT)0xC0AAB156L)
// Import: read failed.
#define IMAPI_E_IMPORT_READ_FAILURE ((HRESULT)0xC0AAB157L)
// Disc changed since the session was imported.
#define IMAPI_E_DISC_MISMATCH ((HRESULT)0xC0AAB158L)
// Import not allowed for this media/setting.
#define IMAPI_E_IMPORT_MEDIA_NOT_ALLOWED ((HRESULT)0xC0AAB159L)
// Existing UDF revision cannot be written.
#define IMAPI_E_UDF_NOT_WRITE_COMPATIBLE ((HRESULT)0xC0AAB15AL)
// Chosen multisession interface does not fit.
#define IMAPI_E_INCOMPATIBLE_MULTISESSION_TYPE ((HRESULT)0xC0AAB15BL)
// No usable multisession interface (ImportFileSystem also returns it when there is no media).
#define IMAPI_E_NO_COMPATIBLE_MULTISESSION_TYPE ((HRESULT)0xC0AAB15CL)
// Multisession interface must be set first.
#define IMAPI_E_MULTISESSION_NOT_SET ((HRESULT)0xC0AAB15DL)
// Import: a directory name clashes with an existing file.
#define IMAPI_E_IMPORT_TYPE_COLLISION_DIRECTORY_EXISTS_AS_FILE ((HRESULT)0xC0AAB15EL)
// Success, but a feature of the image was not supported (success code).
#define IMAPI_S_IMAGE_FEATURE_NOT_SUPPORTED ((HRESULT)0x00AAB15FL)
// UDF revision cannot be changed now.
#define IMAPI_E_UDF_REVISION_CHANGE_NOT_ALLOWED ((HRESULT)0xC0AAB161L)
// Multisession parameter invalid.
#define IMAPI_E_BAD_MULTISESSION_PARAMETER ((HRESULT)0xC0AAB162L)
// ISO image size not a multiple of 2048.
#define IMAPI_E_IMAGEMANAGER_IMAGE_NOT_ALIGNED ((HRESULT)0xC0AAB200L)
// No valid volume descriptor in the image.
#define IMAPI_E_IMAGEMANAGER_NO_VALID_VD_FOUND ((HRESULT)0xC0AAB201L)
// No image set.
#define IMAPI_E_IMAGEMANAGER_NO_IMAGE ((HRESULT)0xC0AAB202L)
// Image too big for the media.
#define IMAPI_E_IMAGEMANAGER_IMAGE_TOO_BIG ((HRESULT)0xC0AAB203L)

#endif  // ZARAZOD_PORT_IMAPI2FSERROR_H_
