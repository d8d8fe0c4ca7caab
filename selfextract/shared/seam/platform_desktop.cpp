// Desktop Windows' side of the seam: what the device does by itself, made
// so here. Built for Windows only.
#include <string>

#include "seam/platform.h"

BOOL GetDiskFreeSpaceOfPath(LPCWSTR path, PULARGE_INTEGER freeBytes) {
  // Desktop Windows answers only for an existing directory (a path not
  // made yet gives 2 or 3, a file 267): ask for the nearest one up. The
  // walk leaves the last error as it found it, as the device's one call.
  const DWORD lastError = GetLastError();
  std::basic_string<WCHAR> dir(path);
  for (;;) {
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      break;
    }
    const size_t cut = dir.find_last_of(TEXT("\\/"));
    if (cut == std::basic_string<WCHAR>::npos) break;
    const bool root = cut == 0 || (cut == 2 && dir[1] == TEXT(':'));
    if (root && dir.size() == cut + 1) break;  // the call says why
    dir.resize(root ? cut + 1 : cut);
  }
  SetLastError(lastError);
  return GetDiskFreeSpaceExW(dir.c_str(), NULL, NULL, freeBytes);
}

BOOL LaunchProgram(LPCWSTR path, LPCWSTR commandLine) {
  // A desktop program's lpCmdLine is its command line without the first
  // token: the quoted program path goes in front, so the program gets
  // `commandLine` as it would on the device.
  std::basic_string<WCHAR> line =
      std::basic_string<WCHAR>(TEXT("\"")) + path + TEXT("\" ") + commandLine;
  // Desktop Windows needs the startup information the device goes without.
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(path, line.data(), NULL, NULL, FALSE, 0, NULL, NULL,
                      &startup, &pi)) {
    return FALSE;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return TRUE;
}

namespace {

// Appends "<process id> <program path>" to the file that the environment
// variable SELFEXTRACT_RESTART_LOG names, if any.
void RecordRestartRequest() {
  WCHAR log[MAX_PATH];
  const DWORD n =
      GetEnvironmentVariableW(TEXT("SELFEXTRACT_RESTART_LOG"), log, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  WCHAR program[MAX_PATH] = {0};
  GetModuleFileNameW(NULL, program, MAX_PATH);
  std::basic_string<WCHAR> line;
  for (DWORD id = GetCurrentProcessId(); line.empty() || id != 0; id /= 10) {
    line.insert(line.begin(), static_cast<WCHAR>(TEXT('0') + id % 10));
  }
  line = line + TEXT(" ") + program + TEXT("\n");
  char utf8[4 * MAX_PATH + 32];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(),
                                        static_cast<int>(line.size()), utf8,
                                        sizeof(utf8), NULL, NULL);
  // Appends in one write, whichever program of the two asks.
  HANDLE file =
      CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, utf8, static_cast<DWORD>(bytes > 0 ? bytes : 0), &written,
            NULL);
  CloseHandle(file);
}

}  // namespace

BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID, DWORD, LPVOID, DWORD,
                     LPDWORD) {
  if (dwIoControlCode == IOCTL_HAL_REBOOT) RecordRestartRequest();
  // The same answer as a device that cannot restart.
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
