// LaunchCleanupHelper and WriteResourceToFile.
#include "afx/cstring.h"
#include "extract_thread.h"
#include "helpers/helpers.h"

void WriteResourceToFile(LPCWSTR lpszType, UINT nID, LPCWSTR lpszPath) {
  HMODULE hModule = GetModuleHandleW(NULL);
  HRSRC hResource = FindResourceW(hModule, MAKEINTRESOURCEW(nID), lpszType);
  if (hResource == NULL) return;
  HGLOBAL hData = LoadResource(NULL, hResource);
  const DWORD dwSize = SizeofResource(NULL, hResource);
  HANDLE hFile = CreateFileW(lpszPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return;
  DWORD dwWritten = 0;
  WriteFile(hFile, hData, dwSize, &dwWritten, NULL);
  CloseHandle(hFile);
}

void LaunchCleanupHelper(LPCWSTR lpszType, UINT nID, LPCWSTR lpszPath,
                         LPCWSTR lpszArgument) {
  if (FileExists(lpszPath)) {
    SetFileAttributesW(lpszPath, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(lpszPath);
  }
  WriteResourceToFile(lpszType, nID, lpszPath);

  // Room for the whole package path, "|" and the argument, so the path is
  // never cut: a cut path could name another file for the helper to delete.
  WCHAR szPackage[MAX_PATH] = {0};
  const DWORD dwLength = GetModuleFileNameW(NULL, szPackage, MAX_PATH);
  CString strCommandLine;
  if (dwLength > 0 && dwLength < MAX_PATH) strCommandLine = szPackage;
  if (lpszArgument && *lpszArgument) {
    strCommandLine += TEXT("|");
    strCommandLine += lpszArgument;
  }
  LaunchProgram(lpszPath, strCommandLine);
}
