// CFile over CreateFileW and ReadFile.
#include "afx/cfile.h"

#include <algorithm>
#include <cstring>

CFile::~CFile() { Close(); }

// The mode argument is ignored. The file is always opened read-only and unshared, for sequential
// reading.
BOOL CFile::Open(LPCWSTR fileName, UINT) {
  Close();
  m_hFile = CreateFileW(fileName, GENERIC_READ, 0, NULL, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  return m_hFile != INVALID_HANDLE_VALUE && m_hFile != NULL;
}

// Serves bytes from an internal buffer of kBufferSize and refills it when it is empty. It returns
// fewer than `count` bytes only at end of file, and a failed ReadFile throws CFileException.
UINT CFile::Read(void* buffer, UINT count) {
  BYTE* out = static_cast<BYTE*>(buffer);
  UINT delivered = 0;
  while (delivered < count) {
    if (m_nStart == m_nEnd) {
      // A large request bypasses the buffer once it is drained.
      const bool direct = count - delivered >= kBufferSize;
      if (!direct && !m_buffer) m_buffer.reset(new BYTE[kBufferSize]);
      DWORD got = 0;
      if (!ReadFile(m_hFile, direct ? out + delivered : m_buffer.get(),
                    direct ? count - delivered : kBufferSize, &got, NULL)) {
        throw CFileException(static_cast<LONG>(GetLastError()));
      }
      // A read of zero bytes is end of file: the loop stops and the short total is returned.
      if (got == 0) break;
      if (direct) {
        delivered += got;
        continue;
      }
      m_nStart = 0;
      m_nEnd = got;
    }
    const UINT n = std::min(count - delivered, m_nEnd - m_nStart);
    std::memcpy(out + delivered, m_buffer.get() + m_nStart, n);
    m_nStart += n;
    delivered += n;
  }
  return delivered;
}

// The buffer indexes are reset, so bytes left from the old file are never delivered after a new
// Open. The buffer memory itself is kept.
void CFile::Close() {
  if (m_hFile != INVALID_HANDLE_VALUE && m_hFile != NULL) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  m_nStart = m_nEnd = 0;
}
