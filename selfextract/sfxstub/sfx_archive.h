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

// Status sink of the extraction: exactly one argument is non-null.
typedef void (*ProgressCallback)(const SfxEntry* entry, LPCWSTR text);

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
// Removes spaces and tabs at the front, spaces, tabs and line feeds at the
// end.
void TrimString(std::string& text);

#endif  // SELFEXTRACT_SFXSTUB_SFX_ARCHIVE_H_
