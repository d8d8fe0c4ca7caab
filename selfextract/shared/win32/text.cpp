// Text conversions: the ANSI code page (Windows-1252) and letter case.
#include <cstring>

#include "device/path.h"
#include "device/utf.h"
#include "win32/internal.h"

// Only the ANSI code page, taken as 1252, is accepted, and each byte maps to one UTF-16 unit, so
// the result length equals the byte count.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr,
                               int cbMultiByte, LPWSTR lpWideCharStr,
                               int cchWideChar) {
  if ((CodePage != CP_ACP && CodePage != 1252) || lpMultiByteStr == nullptr ||
      cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too.
  const size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1
                                          : static_cast<size_t>(cbMultiByte);
  // Keeps the count representable as the int result.
  if (length > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A zero output size only asks for the length; otherwise nothing is truncated, so "ab" with -1
  // needs 3 units and a 2-unit buffer fails.
  if (cchWideChar == 0) return static_cast<int>(length);
  if (static_cast<size_t>(cchWideChar) < length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < length; ++i) {
    lpWideCharStr[i] =
        device::Cp1252ToUtf16(static_cast<unsigned char>(lpMultiByteStr[i]));
  }
  return static_cast<int>(length);
}

DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (lpsz == nullptr) return 0;
  // Folds in place with the same FoldCase used for resource type names, returning the count given.
  for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = device::FoldCase(lpsz[i]);
  return cchLength;
}
