// The process's sink for the drive backend's remarks below a failure
// (imapi2drivemessages.h): the disc master sets it, the backend sends to it.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_MESSAGES_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_MESSAGES_H_

#include <imapi2drivemessages.h>

#include <string>
#include <string_view>

namespace winapi {
namespace optical {

// Replaces the sink (null: none); the earlier one is released.
void SetDriveMessageSink(IDriveMessageSink* sink);

// Hands one remark (UTF-8 words) to the sink, if there is one. Called from
// any thread, in the midst of a drive's work (the drive's own lock may be
// held): the sink records, it does not call back into the drives.
void SendDriveMessage(DRIVE_MESSAGE_SEVERITY severity, const wchar_t* origin,
                      const std::wstring& drive, std::string_view text);

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_MESSAGES_H_
