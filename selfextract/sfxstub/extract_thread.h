// The extraction worker and the hand-off to the cleanup helper.
#ifndef SELFEXTRACT_SFXSTUB_EXTRACT_THREAD_H_
#define SELFEXTRACT_SFXSTUB_EXTRACT_THREAD_H_

#include <windows.h>

// Installs the package, then hands over to the cleanup helper, or shows
// the failure and restarts the device; ends the status dialog either way.
// `pParam` is the status dialog.
UINT ExtractThreadProc(LPVOID pParam);

// Writes the embedded cleanup helper to `lpszPath` and starts it with the
// package's own path, "|" and `lpszArgument`.
void LaunchCleanupHelper(LPCWSTR lpszType, UINT nID, LPCWSTR lpszPath,
                         LPCWSTR lpszArgument);
void WriteResourceToFile(LPCWSTR lpszType, UINT nID, LPCWSTR lpszPath);

#endif  // SELFEXTRACT_SFXSTUB_EXTRACT_THREAD_H_
