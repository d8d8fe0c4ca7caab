// CFile: the class library's file, read-only as the programs use it. Reads
// are served from a buffer of its own, so many small reads cost one call
// to the platform per buffer.
#ifndef SELFEXTRACT_AFX_CFILE_H_
#define SELFEXTRACT_AFX_CFILE_H_

#include <windows.h>

#include <memory>

// Thrown by CFile::Read when the platform reports a read error.
class CFileException {
 public:
  explicit CFileException(LONG osError) : m_lOsError(osError) {}
  LONG m_lOsError;
};

class CFile {
 public:
  enum OpenFlags {
    modeRead = 0x0000,
    shareCompat = 0x0000,  // grants other openers nothing
  };

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens an existing file for reading; modeRead | shareCompat is the only
  // mode. FALSE when it cannot be opened.
  BOOL Open(LPCWSTR fileName, UINT openFlags);
  // Up to `count` bytes; 0 at the end of the file. Throws CFileException.
  UINT Read(void* buffer, UINT count);
  void Close();

 private:
  static const UINT kBufferSize = 256 * 1024;

  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  std::unique_ptr<BYTE[]> m_buffer;
  UINT m_nStart = 0;  // unread bytes are [m_nStart, m_nEnd)
  UINT m_nEnd = 0;
};

#endif  // SELFEXTRACT_AFX_CFILE_H_
