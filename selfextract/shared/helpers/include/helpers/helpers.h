// Helpers that both device programs share, compiled into each.
#ifndef SELFEXTRACT_HELPERS_HELPERS_H_
#define SELFEXTRACT_HELPERS_HELPERS_H_

#include "seam/platform.h"

// True when a directory search finds a file or directory at `path`.
BOOL FileExists(LPCWSTR path);

// Clears the file's attributes, then deletes it; true only if both worked.
BOOL ForceDeleteFile(LPCWSTR path);

// Asks the HAL to restart the device. Does not come back when the device
// restarts; otherwise returns the platform's answer, which callers ignore.
BOOL RebootDevice();

#endif  // SELFEXTRACT_HELPERS_HELPERS_H_
