// The package directory: CSfxArchive with its entry records, read from the
// trailer at the end of the package file.
#ifndef SELFEXTRACT_SFXSTUB_SFX_ARCHIVE_H_
#define SELFEXTRACT_SFXSTUB_SFX_ARCHIVE_H_

#include <windows.h>

#include <string>
#include <vector>

#include "afx/cstring.h"
#include "result_codes.h"

struct SfxEntry {
  CString strName;  // absolute destination path on the device
  CString strMd5;   // 32 lower-case hex digits, or 32 "0": not verified
  LONGLONG nSize = 0;
  DWORD nOffset = 0;  // of the data, from the start of the package file
};

// The type of the extraction's status sink (the stub's is the function
// ProgressCallback): exactly one argument is non-null.
typedef void (*SfxProgressProc)(const SfxEntry* entry, LPCWSTR text);

class CSfxArchive {
 public:
  CSfxArchive() = default;
  // Reads the package at `packagePath` instead of the running program.
  explicit CSfxArchive(const CString& packagePath);
  virtual ~CSfxArchive();

  CString GetPackagePath() const;
  // SFX_OK, SFX_OPEN_FAILED, INVALID_SIG, SFX_NO_DATA, or SFX_READ_FAILED
  // for a trailer that does not fit its file; every failure but
  // SFX_NO_DATA, which keeps the root path, leaves the object empty.
  int ReadTrailer(const CString& path);

  // Reads the directory, runs the delete list, then extracts every entry
  // from the last to the first, stopping at the first failure.
  int ExtractAll(CString destination, SfxProgressProc callback);
  // Appends "\" unless `text` already ends in one.
  void EnsureTrailingBackslash(CString& text);
  // Deletes the listed files and directory trees; returns how many items
  // were handed to ForceDeleteFile.
  int DeleteListedFiles();
  // Writes entry `index` to `destination` + its name, from `source`, the
  // open package file, and verifies it.
  int ExtractEntry(HANDLE source, int index, CString destination);
  BOOL HasEnoughSpace(const CString& targetPath, LONGLONG size);
  // Creates the missing directories on the way to `path`; returns how many
  // creations were attempted.
  int CreateParentDirectories(const CString& path);
  // Digest text of the file at `path`; empty when it cannot be read.
  CString ComputeFileMd5(const CString& path);

  CString m_strRootPath;
  std::vector<std::string> m_deleteList;
  std::vector<SfxEntry> m_entries;
  int m_nEntryCount = 0;

 private:
  void Clear();

  CString m_strPackagePath;  // empty: the running program's own file
};

// Cuts `text` at any character of `separators` and appends the trimmed,
// non-empty items to `items`.
void SplitList(const std::string& text, const std::string& separators,
               std::vector<std::string>& items);
// Deletes everything inside the directory `path`, then the directory.
void DeleteDirectoryTree(const CString& path);

// Removes spaces and tabs at the front, spaces, tabs and line feeds at the
// end.
void TrimString(std::string& text);

#endif  // SELFEXTRACT_SFXSTUB_SFX_ARCHIVE_H_
