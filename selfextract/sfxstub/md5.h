// CMd5: the MD5 message digest of RFC 1321, with its digest text.
#ifndef SELFEXTRACT_SFXSTUB_MD5_H_
#define SELFEXTRACT_SFXSTUB_MD5_H_

#include <windows.h>

#include "afx/cstring.h"

class CMd5 {
 public:
  CMd5();
  virtual ~CMd5();

  void Update(const BYTE* input, UINT count);
  // Pads, finishes and returns 32 lower-case hexadecimal digits. The
  // context stays finished; it is not reset.
  CString FinalHex();

 private:
  void Transform(const BYTE block[64]);

  BYTE m_buffer[64];
  DWORD m_count[2];  // bits so far, modulo 2^64, low word first
  DWORD m_state[4];
};

class CFile;
// Digest text of `file` from its position to its end, read in blocks of
// 1,024 bytes; the empty text when a read fails.
CString Md5OfFile(CFile& file);

#endif  // SELFEXTRACT_SFXSTUB_MD5_H_
