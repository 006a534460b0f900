// Result codes of the disc recording services (facility 0xAA), declared
// from their published values. 0x00AA.... are successes, 0x80AA.... and
// 0xC0AA.... failures; both failure classes occur within one group (the
// erase codes), so each value stands as published.
#ifndef ZARAZOD_PORT_IMAPI2ERROR_H_
#define ZARAZOD_PORT_IMAPI2ERROR_H_

#include <winerror.h>

// Requested write speed was changed by the drive.
#define S_IMAPI_SPEEDADJUSTED ((HRESULT)0x00AA0004L)
// Requested rotation type was changed.
#define S_IMAPI_ROTATIONADJUSTED ((HRESULT)0x00AA0005L)
// Both speed and rotation type were changed.
#define S_IMAPI_BOTHADJUSTED ((HRESULT)0x00AA0006L)
// Command completed but the drive returned sense data.
#define S_IMAPI_COMMAND_HAS_SENSE_DATA ((HRESULT)0x00AA0200L)
// Cancel requested but no write was running.
#define S_IMAPI_WRITE_NOT_IN_PROGRESS ((HRESULT)0x00AA0302L)
// That track index is already set.
#define S_IMAPI_RAW_IMAGE_TRACK_INDEX_ALREADY_EXISTS ((HRESULT)0x00AA0A08L)
// Operation was cancelled.
#define E_IMAPI_REQUEST_CANCELLED ((HRESULT)0xC0AA0002L)
// A recorder must be set first.
#define E_IMAPI_RECORDER_REQUIRED ((HRESULT)0xC0AA0003L)
// Data on the disc did not verify.
#define E_IMAPI_BURN_VERIFICATION_FAILED ((HRESULT)0xC0AA0007L)
// Drive does not have the requested mode page.
#define E_IMAPI_RECORDER_NO_SUCH_MODE_PAGE ((HRESULT)0xC0AA0201L)
// No disc in the drive.
#define E_IMAPI_RECORDER_MEDIA_NO_MEDIA ((HRESULT)0xC0AA0202L)
// Disc is not compatible / unknown physical format.
#define E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE ((HRESULT)0xC0AA0203L)
// Disc is inserted upside down.
#define E_IMAPI_RECORDER_MEDIA_UPSIDE_DOWN ((HRESULT)0xC0AA0204L)
// Drive is spinning up / getting ready.
#define E_IMAPI_RECORDER_MEDIA_BECOMING_READY ((HRESULT)0xC0AA0205L)
// Disc is being formatted.
#define E_IMAPI_RECORDER_MEDIA_FORMAT_IN_PROGRESS ((HRESULT)0xC0AA0206L)
// Drive is busy with a long operation.
#define E_IMAPI_RECORDER_MEDIA_BUSY ((HRESULT)0xC0AA0207L)
// Drive rejected mode-page parameters.
#define E_IMAPI_RECORDER_INVALID_MODE_PARAMETERS ((HRESULT)0xC0AA0208L)
// Disc is write protected.
#define E_IMAPI_RECORDER_MEDIA_WRITE_PROTECTED ((HRESULT)0xC0AA0209L)
// Requested feature page not supported.
#define E_IMAPI_RECORDER_NO_SUCH_FEATURE ((HRESULT)0xC0AA020AL)
// Feature exists but is not current for this disc.
#define E_IMAPI_RECORDER_FEATURE_IS_NOT_CURRENT ((HRESULT)0xC0AA020BL)
// Drive does not support GET CONFIGURATION.
#define E_IMAPI_RECORDER_GET_CONFIGURATION_NOT_SUPPORTED ((HRESULT)0xC0AA020CL)
// Device command timed out.
#define E_IMAPI_RECORDER_COMMAND_TIMEOUT ((HRESULT)0xC0AA020DL)
// DVD structure not present on the disc.
#define E_IMAPI_RECORDER_DVD_STRUCTURE_NOT_PRESENT ((HRESULT)0xC0AA020EL)
// Disc speed rating incompatible with the drive.
#define E_IMAPI_RECORDER_MEDIA_SPEED_MISMATCH ((HRESULT)0xC0AA020FL)
// Drive is locked for exclusive use by another client.
#define E_IMAPI_RECORDER_LOCKED ((HRESULT)0xC0AA0210L)
// Client name for exclusive access is invalid.
#define E_IMAPI_RECORDER_CLIENT_NAME_IS_NOT_VALID ((HRESULT)0xC0AA0211L)
// Drive sent a malformed reply.
#define E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE ((HRESULT)0xC0AA02FFL)
// Buffer underrun: data could not be supplied fast enough.
#define E_IMAPI_LOSS_OF_STREAMING ((HRESULT)0xC0AA0300L)
// Drive answered unexpectedly during the write.
#define E_IMAPI_UNEXPECTED_RESPONSE_FROM_DEVICE ((HRESULT)0xC0AA0301L)
// Data writer is already writing.
#define E_IMAPI_DF2DATA_WRITE_IN_PROGRESS ((HRESULT)0xC0AA0400L)
// No data write is in progress.
#define E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS ((HRESULT)0xC0AA0401L)
// Disc state does not allow this write.
#define E_IMAPI_DF2DATA_INVALID_MEDIA_STATE ((HRESULT)0xC0AA0402L)
// Supplied stream cannot be used for writing.
#define E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED ((HRESULT)0xC0AA0403L)
// Stream does not fit on the disc.
#define E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA ((HRESULT)0xC0AA0404L)
// Disc must be blank for this action.
#define E_IMAPI_DF2DATA_MEDIA_NOT_BLANK ((HRESULT)0xC0AA0405L)
// Disc type not supported by the data writer.
#define E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED ((HRESULT)0xC0AA0406L)
// Drive not supported by the data writer.
#define E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED ((HRESULT)0xC0AA0407L)
// Client name is invalid.
#define E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID ((HRESULT)0xC0AA0408L)
// TAO writer already writing.
#define E_IMAPI_DF2TAO_WRITE_IN_PROGRESS ((HRESULT)0xC0AA0500L)
// No TAO write in progress.
#define E_IMAPI_DF2TAO_WRITE_NOT_IN_PROGRESS ((HRESULT)0xC0AA0501L)
// Disc not prepared for TAO.
#define E_IMAPI_DF2TAO_MEDIA_IS_NOT_PREPARED ((HRESULT)0xC0AA0502L)
// Disc already prepared.
#define E_IMAPI_DF2TAO_MEDIA_IS_PREPARED ((HRESULT)0xC0AA0503L)
// Property only valid with blank disc.
#define E_IMAPI_DF2TAO_PROPERTY_FOR_BLANK_MEDIA_ONLY ((HRESULT)0xC0AA0504L)
// No TOC on an empty disc.
#define E_IMAPI_DF2TAO_TABLE_OF_CONTENTS_EMPTY_DISC ((HRESULT)0xC0AA0505L)
// Disc is not blank.
#define E_IMAPI_DF2TAO_MEDIA_IS_NOT_BLANK ((HRESULT)0xC0AA0506L)
// Disc type not supported for TAO.
#define E_IMAPI_DF2TAO_MEDIA_IS_NOT_SUPPORTED ((HRESULT)0xC0AA0507L)
// Maximum number of tracks reached.
#define E_IMAPI_DF2TAO_TRACK_LIMIT_REACHED ((HRESULT)0xC0AA0508L)
// Not enough space for the track.
#define E_IMAPI_DF2TAO_NOT_ENOUGH_SPACE ((HRESULT)0xC0AA0509L)
// Recorder not set.
#define E_IMAPI_DF2TAO_NO_RECORDER_SPECIFIED ((HRESULT)0xC0AA050AL)
// Bad ISRC string.
#define E_IMAPI_DF2TAO_INVALID_ISRC ((HRESULT)0xC0AA050BL)
// Bad media catalog number.
#define E_IMAPI_DF2TAO_INVALID_MCN ((HRESULT)0xC0AA050CL)
// Stream unusable for TAO.
#define E_IMAPI_DF2TAO_STREAM_NOT_SUPPORTED ((HRESULT)0xC0AA050DL)
// Drive not supported for TAO.
#define E_IMAPI_DF2TAO_RECORDER_NOT_SUPPORTED ((HRESULT)0xC0AA050EL)
// Client name is invalid.
#define E_IMAPI_DF2TAO_CLIENT_NAME_IS_NOT_VALID ((HRESULT)0xC0AA050FL)
// Raw writer already writing.
#define E_IMAPI_DF2RAW_WRITE_IN_PROGRESS ((HRESULT)0xC0AA0600L)
// No raw write in progress.
#define E_IMAPI_DF2RAW_WRITE_NOT_IN_PROGRESS ((HRESULT)0xC0AA0601L)
// Disc not prepared for raw write.
#define E_IMAPI_DF2RAW_MEDIA_IS_NOT_PREPARED ((HRESULT)0xC0AA0602L)
// Disc already prepared.
#define E_IMAPI_DF2RAW_MEDIA_IS_PREPARED ((HRESULT)0xC0AA0603L)
// Client name is invalid.
#define E_IMAPI_DF2RAW_CLIENT_NAME_IS_NOT_VALID ((HRESULT)0xC0AA0604L)
// Disc is not blank.
#define E_IMAPI_DF2RAW_MEDIA_IS_NOT_BLANK ((HRESULT)0xC0AA0606L)
// Disc type not supported for raw write.
#define E_IMAPI_DF2RAW_MEDIA_IS_NOT_SUPPORTED ((HRESULT)0xC0AA0607L)
// Not enough space.
#define E_IMAPI_DF2RAW_NOT_ENOUGH_SPACE ((HRESULT)0xC0AA0609L)
// Recorder not set.
#define E_IMAPI_DF2RAW_NO_RECORDER_SPECIFIED ((HRESULT)0xC0AA060AL)
// Stream unusable for raw write.
#define E_IMAPI_DF2RAW_STREAM_NOT_SUPPORTED ((HRESULT)0xC0AA060DL)
// Requested raw sector type not supported.
#define E_IMAPI_DF2RAW_DATA_BLOCK_TYPE_NOT_SUPPORTED ((HRESULT)0xC0AA060EL)
// Lead-in in the stream is too short.
#define E_IMAPI_DF2RAW_STREAM_LEADIN_TOO_SHORT ((HRESULT)0xC0AA060FL)
// Drive not supported for raw write.
#define E_IMAPI_DF2RAW_RECORDER_NOT_SUPPORTED ((HRESULT)0xC0AA0610L)
// Drive is in use by another erase/write.
#define E_IMAPI_ERASE_RECORDER_IN_USE ((HRESULT)0x80AA0900L)
// Erase works with one drive only.
#define E_IMAPI_ERASE_ONLY_ONE_RECORDER_SUPPORTED ((HRESULT)0x80AA0901L)
// Drive's disc-information reply too short.
#define E_IMAPI_ERASE_DISC_INFORMATION_TOO_SMALL ((HRESULT)0x80AA0902L)
// Drive's capabilities page too short.
#define E_IMAPI_ERASE_MODE_PAGE_2A_TOO_SMALL ((HRESULT)0x80AA0903L)
// Disc cannot be erased.
#define E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE ((HRESULT)0x80AA0904L)
// Drive failed the erase command.
#define E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND ((HRESULT)0x80AA0905L)
// Erase did not finish within an hour.
#define E_IMAPI_ERASE_TOOK_LONGER_THAN_ONE_HOUR ((HRESULT)0x80AA0906L)
// Unexpected drive reply while erasing.
#define E_IMAPI_ERASE_UNEXPECTED_DRIVE_RESPONSE_DURING_ERASE ((HRESULT)0x80AA0907L)
// Drive failed to spin up.
#define E_IMAPI_ERASE_DRIVE_FAILED_SPINUP_COMMAND ((HRESULT)0x80AA0908L)
// Disc type not supported for erase.
#define E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED ((HRESULT)0xC0AA0909L)
// Drive not supported for erase.
#define E_IMAPI_ERASE_RECORDER_NOT_SUPPORTED ((HRESULT)0xC0AA090AL)
// Client name is invalid.
#define E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID ((HRESULT)0xC0AA090BL)
// Raw image already finalised; cannot change.
#define E_IMAPI_RAW_IMAGE_IS_READ_ONLY ((HRESULT)0x80AA0A00L)
// More than the allowed number of tracks.
#define E_IMAPI_RAW_IMAGE_TOO_MANY_TRACKS ((HRESULT)0x80AA0A01L)
// Sector type unsupported.
#define E_IMAPI_RAW_IMAGE_SECTOR_TYPE_NOT_SUPPORTED ((HRESULT)0x80AA0A02L)
// Image has no tracks.
#define E_IMAPI_RAW_IMAGE_NO_TRACKS ((HRESULT)0x80AA0A03L)
// Tracks already added; setting locked.
#define E_IMAPI_RAW_IMAGE_TRACKS_ALREADY_ADDED ((HRESULT)0x80AA0A04L)
// Not enough room in the image.
#define E_IMAPI_RAW_IMAGE_INSUFFICIENT_SPACE ((HRESULT)0x80AA0A05L)
// Too many indexes in a track.
#define E_IMAPI_RAW_IMAGE_TOO_MANY_TRACK_INDEXES ((HRESULT)0x80AA0A06L)
// Index not present.
#define E_IMAPI_RAW_IMAGE_TRACK_INDEX_NOT_FOUND ((HRESULT)0x80AA0A07L)
// Index at offset 0 is mandatory.
#define E_IMAPI_RAW_IMAGE_TRACK_INDEX_OFFSET_ZERO_CANNOT_BE_CLEARED ((HRESULT)0x80AA0A09L)
// Indexes must be further apart.
#define E_IMAPI_RAW_IMAGE_TRACK_INDEX_TOO_CLOSE_TO_OTHER_INDEX ((HRESULT)0x80AA0A0AL)

#endif  // ZARAZOD_PORT_IMAPI2ERROR_H_
