// The running program's own module.
#include "device/process.h"
#include "win32/internal.h"

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename,
                                DWORD nSize) {
  const std::u16string path = device::ModulePath();
  // Only the null handle, meaning the running program, is known, and an empty device path counts
  // as no module at all.
  if (hModule != nullptr || path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (nSize == 0 || lpFilename == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // At most nSize-1 units are copied, so the terminator always fits: a 10-unit path with nSize 8
  // copies 7 units and returns 8 with ERROR_INSUFFICIENT_BUFFER.
  const size_t n = std::min<size_t>(path.size(), nSize - 1);
  for (size_t i = 0; i < n; ++i) lpFilename[i] = path[i];
  lpFilename[n] = 0;
  if (path.size() >= nSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  return static_cast<DWORD>(n);
}
