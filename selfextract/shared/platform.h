// <windows.h> and the device's names that desktop Windows lacks, in one
// place. On the device, and on its emulation, <windows.h> has them all; on
// desktop Windows (the mingw build) they are supplied here.
#ifndef SELFEXTRACT_SHARED_PLATFORM_H_
#define SELFEXTRACT_SHARED_PLATFORM_H_

#include <windows.h>

#if defined(_WIN32) && !defined(_WIN32_WCE)
#define SELFEXTRACT_DESKTOP 1

// The device's OK button in the caption: desktop windows have no such
// style, so the resource scripts' use of it means nothing there.
#define WS_EX_CAPTIONOKBTN 0

#define IOCTL_HAL_REBOOT 0x0101003C

#ifndef RC_INVOKED
// A desktop machine is not restarted by a package: the request is recorded
// where a test driver sees it (SELFEXTRACT_RESTART_LOG) and FALSE returned.
BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize,
                     LPVOID lpOutBuf, DWORD nOutBufSize,
                     LPDWORD lpBytesReturned);
#endif
#endif

#endif  // SELFEXTRACT_SHARED_PLATFORM_H_
