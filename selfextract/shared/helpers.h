// Helpers that both device programs share, compiled into each, and the
// seam where the device and desktop Windows differ (platform_device.cpp or
// platform_desktop.cpp, chosen by the build).
#ifndef SELFEXTRACT_SHARED_HELPERS_H_
#define SELFEXTRACT_SHARED_HELPERS_H_

#include "platform.h"

// True when a directory search finds a file or directory at `path`.
BOOL FileExists(LPCWSTR path);

// Clears the file's attributes, then deletes it; true only if both worked.
BOOL ForceDeleteFile(LPCWSTR path);

// Asks the HAL to restart the device. Does not come back when the device
// restarts; otherwise returns the platform's answer, which callers ignore.
BOOL RebootDevice();

// Free bytes of the volume that holds `path`, which need not exist yet.
BOOL GetDiskFreeSpaceOfPath(LPCWSTR path, PULARGE_INTEGER freeBytes);

// Starts the program at `path`, which receives `commandLine` exactly as its
// command line (lpCmdLine), and does not wait for it.
BOOL StartProgram(LPCWSTR path, LPCWSTR commandLine);

#endif  // SELFEXTRACT_SHARED_HELPERS_H_
