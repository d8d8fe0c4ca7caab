// The digest of a file on the device, read back in blocks of 1,024 bytes.
#include "afx/cfile.h"
#include "md5.h"
#include "sfx_archive.h"

CString Md5OfFile(CFile& file) {
  CMd5 md5;
  BYTE block[1024];
  try {
    for (;;) {
      const UINT n = file.Read(block, sizeof(block));
      if (n == 0) break;
      md5.Update(block, n);
    }
  } catch (const CFileException&) {
    return CString();
  }
  return md5.FinalHex();
}

CString CSfxArchive::ComputeFileMd5(const CString& path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareCompat)) return CString();
  return Md5OfFile(file);
}
