// FileExists and ForceDeleteFile.
#include "helpers/helpers.h"

// FindFirstFileW also takes wildcards, so a pattern that matches any entry counts as existing.
BOOL FileExists(LPCWSTR path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path, &data);
  if (search == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(search);
  return TRUE;
}

BOOL ForceDeleteFile(LPCWSTR path) {
  if (!SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) return FALSE;
  return DeleteFileW(path) ? TRUE : FALSE;
}
