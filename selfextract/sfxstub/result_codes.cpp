// The table of result messages.
#include "result_codes.h"

// Any code without a case of its own gets "Internal Error". SFX_OPEN_FAILED has no case here, so
// it gets that text as well.
LPCWSTR ResultMessage(int result) {
  switch (result) {
    case INVALID_SIG:
      return TEXT("Signature is invalid (INVALID_SIG)");
    case SFX_OK:
      return TEXT("");
    case SFX_NO_DATA:
      return TEXT("Archive contains no data");
    case SFX_CREATE_FAILED:
      return TEXT("Error creating output file!");
    case SFX_INVALID_HANDLE:
      return TEXT("Invalid source handle!");
    case SFX_NO_SPACE:
      return TEXT("Not enough space to extract!");
    case SFX_READ_FAILED:
      return TEXT("Could not read from source!");
    case SFX_WRITE_FAILED:
      return TEXT("Could not write destination file!");
    case SFX_CHECKSUM_ERROR:
      return TEXT("Checksum error!");
    default:
      return TEXT("Internal Error");
  }
}
