// The thread's last error, and the mapping of device outcomes onto it.
#include "win32/internal.h"

#include "device/process.h"

namespace {
// Each thread keeps its own last error, as Win32 does.
thread_local DWORD t_last_error = 0;
}  // namespace

DWORD WINAPI GetLastError(void) { return t_last_error; }

void WINAPI SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }

namespace win32 {

// Maps a status to one Win32 code; the callers shown set it just before returning their failure
// value.
void SetErrorFrom(device::Status status) {
  using device::Status;
  // The code stays ERROR_GEN_FAILURE for any status the switch does not name, the same code
  // kIoError gets.
  DWORD code = 31;  // ERROR_GEN_FAILURE
  switch (status) {
    case Status::kOk:
      code = NO_ERROR;
      break;
    case Status::kNotFound:
      code = ERROR_FILE_NOT_FOUND;
      break;
    case Status::kPathNotFound:
      code = ERROR_PATH_NOT_FOUND;
      break;
    case Status::kAccessDenied:
      code = ERROR_ACCESS_DENIED;
      break;
    case Status::kSharingViolation:
      code = ERROR_SHARING_VIOLATION;
      break;
    case Status::kAlreadyExists:
      code = ERROR_ALREADY_EXISTS;
      break;
    case Status::kFileExists:
      code = ERROR_FILE_EXISTS;
      break;
    case Status::kDirNotEmpty:
      code = ERROR_DIR_NOT_EMPTY;
      break;
    case Status::kNotADirectory:
      code = ERROR_DIRECTORY;
      break;
    case Status::kDiskFull:
      code = ERROR_DISK_FULL;
      break;
    case Status::kInvalidName:
      code = ERROR_INVALID_NAME;
      break;
    case Status::kNameTooLong:
      code = ERROR_FILENAME_EXCED_RANGE;
      break;
    case Status::kIoError:
      code = 31;
      break;
    case Status::kNoDevice:
      code = ERROR_NOT_READY;
      break;
  }
  SetLastError(code);
}

device::Device* DeviceOrFail() {
  SettleOwnedPaint();
  device::Device* device = device::CurrentDevice();
  // With no current device the caller gets null and a last error of ERROR_NOT_READY.
  if (device == nullptr) SetErrorFrom(device::Status::kNoDevice);
  return device;
}

bool ParseArgument(LPCWSTR text, device::Wildcards wildcards,
                   device::DevicePath* path) {
  // A null argument is parsed as an empty path; the last error is set only on failure and left as
  // it was on success.
  const device::Status status = device::ParsePath(
      text ? std::u16string_view(reinterpret_cast<const char16_t*>(text))
           : std::u16string_view(),
      wildcards, path);
  if (status != device::Status::kOk) SetErrorFrom(status);
  return status == device::Status::kOk;
}

}  // namespace win32
