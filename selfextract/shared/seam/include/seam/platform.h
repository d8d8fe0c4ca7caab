// The seam where the device and desktop Windows differ, in one place:
// <windows.h> with the device's names that desktop Windows lacks (on the
// device, and on its emulation, <windows.h> has them all; on desktop
// Windows, the mingw builds, they are supplied here), and the two calls
// that each side makes its own way (platform_device.cpp or
// platform_desktop.cpp, chosen by the build).
#ifndef SELFEXTRACT_SEAM_PLATFORM_H_
#define SELFEXTRACT_SEAM_PLATFORM_H_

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

#ifndef RC_INVOKED
// Free bytes of the volume that holds `path`, which need not exist yet.
BOOL GetDiskFreeSpaceOfPath(LPCWSTR path, PULARGE_INTEGER freeBytes);

// Starts the program at `path`, which receives `commandLine` exactly as its
// command line (lpCmdLine), and does not wait for it.
BOOL LaunchProgram(LPCWSTR path, LPCWSTR commandLine);
#endif

#endif  // SELFEXTRACT_SEAM_PLATFORM_H_
