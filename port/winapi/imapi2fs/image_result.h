// The result of CreateResultImage and the stream that produces its bytes.
// Private to imapi2fs/.
//
// get_ImageStream gives a new stream over the laid-out image each time,
// positioned at its start. Its Read produces the bytes asked for: the
// directory structures from memory, file data from the sources at that
// moment. A source that vanished or changed size since it was added makes
// Read fail (IMAPI_E_DATA_STREAM_INCONSISTENCY, or
// IMAPI_E_DATA_STREAM_READ_FAILURE for a source that cannot be read) and
// hands out no byte. The stream is read-only (Write and SetSize
// STG_E_ACCESSDENIED), seeks anywhere at or after its start, and clones
// share the image. All streams of one result serialise their reads.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_IMAGE_RESULT_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_IMAGE_RESULT_H_

#include <imapi2fs.h>

#include <memory>

#include <iso9660/image.h>

namespace winapi {
namespace imapi2fs {

HRESULT CreateImageResult(std::shared_ptr<const iso9660::Image> image,
                          IFileSystemImageResult** out);

// The HRESULT a failed engine read is reported with.
HRESULT ReadFailureResult(const iso9660::Status& status);

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_IMAGE_RESULT_H_
