// Device control codes, as the Windows header of this name declares them.
#ifndef ZARAZOD_PORT_WINAPI_WINIOCTL_H_
#define ZARAZOD_PORT_WINAPI_WINIOCTL_H_

// Whether a removable-media device holds an accessible medium; sent with no
// input and no output buffer. The first needs read access to the device,
// the second any access.
#define IOCTL_STORAGE_CHECK_VERIFY 0x002D4800
#define IOCTL_STORAGE_CHECK_VERIFY2 0x002D0800

#endif  // ZARAZOD_PORT_WINAPI_WINIOCTL_H_
