// The delete list: listed files (made writable first) and listed directory
// trees (their contents deleted as they are).
#include "helpers/helpers.h"
#include "sfx_archive.h"

void DeleteDirectoryTree(const CString& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path + TEXT("\\*"), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const CString name(data.cFileName);
    if (name == TEXT(".") || name == TEXT("..")) continue;
    const CString child = path + TEXT("\\") + name;
    const DWORD attributes = GetFileAttributesW(child);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      FindClose(search);
      return;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      DeleteDirectoryTree(child);
      RemoveDirectoryW(child);
    } else {
      DeleteFileW(child);
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
  RemoveDirectoryW(path);
}

int CSfxArchive::DeleteListedFiles() {
  int handed = 0;
  for (const std::string& item : m_deleteList) {
    // An item that does not fit a path cannot name anything: skipped.
    WCHAR path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, item.c_str(), -1, path, MAX_PATH) == 0) {
      continue;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      DeleteDirectoryTree(path);
      RemoveDirectoryW(path);
    } else {
      ForceDeleteFile(path);
      ++handed;
    }
  }
  return handed;
}
