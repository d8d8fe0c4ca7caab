// The extraction driver: the whole package in one call.
#include "sfx_archive.h"

void CSfxArchive::EnsureTrailingBackslash(CString& text) {
  // An empty text also gets a backslash, which is why ExtractAll calls this only for a non-empty
  // destination.
  if (text.IsEmpty() || text[text.GetLength() - 1] != TEXT('\\')) {
    text += TEXT('\\');
  }
}

int CSfxArchive::ExtractAll(CString destination, SfxProgressProc callback) {
  if (!destination.IsEmpty()) EnsureTrailingBackslash(destination);
  // ReadTrailer fills m_entries, m_nEntryCount and m_deleteList; any failure there is returned
  // before anything is deleted or written.
  int result = ReadTrailer(GetPackagePath());
  if (result != SFX_OK) return result;

  if (!m_deleteList.empty()) {
    if (callback) callback(NULL, TEXT("Files are being deleted..."));
    DeleteListedFiles();
  }

  HANDLE source =
      CreateFileW(GetPackagePath(), GENERIC_READ, FILE_SHARE_READ, NULL,
                  OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, NULL);
  if (source == NULL || source == INVALID_HANDLE_VALUE) {
    return SFX_INVALID_HANDLE;
  }
  // Entries are installed from the last record to the first.
  for (int i = m_nEntryCount - 1; i >= 0; --i) {
    if (callback) callback(&m_entries[static_cast<size_t>(i)], NULL);
    result = ExtractEntry(source, i, destination);
    // The first failing entry ends the loop, and its code is returned after the package is closed.
    if (result != SFX_OK) break;
  }
  CloseHandle(source);
  return result;
}
