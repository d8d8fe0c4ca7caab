// Result codes of the extraction and the words the worker shows for each.
#ifndef SELFEXTRACT_SFXSTUB_RESULT_CODES_H_
#define SELFEXTRACT_SFXSTUB_RESULT_CODES_H_

#include <windows.h>

enum {
  SFX_OPEN_FAILED = 1000,
  INVALID_SIG = 1001,
  SFX_OK = 1002,
  SFX_NO_DATA = 1004,
  SFX_CREATE_FAILED = 1005,
  SFX_INVALID_HANDLE = 1006,
  SFX_NO_SPACE = 1009,
  // Also the answer to a damaged trailer: one whose lengths or counts do
  // not fit the file, or whose fields cannot be read in full.
  SFX_READ_FAILED = 1011,
  SFX_WRITE_FAILED = 1012,
  SFX_CHECKSUM_ERROR = 1014,
};

// The message for a result code; "Internal Error" for codes without one of
// their own, the empty text for SFX_OK, which is never shown.
LPCWSTR ResultMessage(int result);

#endif  // SELFEXTRACT_SFXSTUB_RESULT_CODES_H_
