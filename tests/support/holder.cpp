// Test helper, run as a device program: opens the device file that its
// command line names, reports the outcome on standard output, and holds
// the file (and, as every device program, its own file) until its standard
// input closes. Command line: empty, or "PATH|ACCESS|SHARE" where ACCESS is
// r, w or rw and SHARE is r, w, rw or -.
#include <windows.h>

#include <cstdio>

namespace {

DWORD Bits(LPCWSTR text, DWORD read_bit, DWORD write_bit) {
  DWORD bits = 0;
  for (; *text && *text != TEXT('|'); ++text) {
    if (*text == TEXT('r')) bits |= read_bit;
    if (*text == TEXT('w')) bits |= write_bit;
  }
  return bits;
}

LPCWSTR After(LPCWSTR text) {
  while (*text && *text != TEXT('|')) ++text;
  return *text ? text + 1 : text;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (*lpCmdLine) {
    WCHAR path[MAX_PATH] = {0};
    int n = 0;
    for (LPCWSTR p = lpCmdLine; *p && *p != TEXT('|') && n < MAX_PATH - 1;
         ++p) {
      path[n++] = *p;
    }
    LPCWSTR access = After(lpCmdLine);
    LPCWSTR share = After(access);
    file = CreateFileW(path, Bits(access, GENERIC_READ, GENERIC_WRITE),
                       Bits(share, FILE_SHARE_READ, FILE_SHARE_WRITE), NULL,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    std::printf("%s %u\n", file == INVALID_HANDLE_VALUE ? "failed" : "open",
                static_cast<unsigned>(GetLastError()));
  } else {
    std::printf("ready 0\n");
  }
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}
