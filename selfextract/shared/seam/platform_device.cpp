// The device's side of the seam: the platform's calls as they are.
#include <string>

#include "seam/platform.h"

BOOL GetDiskFreeSpaceOfPath(LPCWSTR path, PULARGE_INTEGER freeBytes) {
  return GetDiskFreeSpaceExW(path, NULL, NULL, freeBytes);
}

BOOL LaunchProgram(LPCWSTR path, LPCWSTR commandLine) {
  // The device hands the command line over without the program's name.
  std::basic_string<WCHAR> buffer(commandLine);
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(path, buffer.data(), NULL, NULL, FALSE, 0, NULL, NULL,
                      NULL, &pi)) {
    return FALSE;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return TRUE;
}
