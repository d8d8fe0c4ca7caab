// Last-error words by the platform's own constants.
#include "sfxpack/last_error.h"

#include <windows.h>

#include "device/path.h"

namespace sfxpack {

std::string DescribeLastError(uint32_t code) {
  struct Known {
    DWORD code;
    const char* words;
  };
  static const Known kKnown[] = {
      {ERROR_SUCCESS, "no error"},
      {ERROR_FILE_NOT_FOUND, "file not found"},
      {ERROR_PATH_NOT_FOUND, "path not found"},
      {ERROR_ACCESS_DENIED, "access denied"},
      {ERROR_INVALID_HANDLE, "invalid handle"},
      {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
      {ERROR_WRITE_FAULT, "write fault"},
      {ERROR_READ_FAULT, "read fault"},
      {ERROR_SHARING_VIOLATION, "sharing violation: the file is in use"},
      {ERROR_FILE_EXISTS, "the file exists"},
      {ERROR_INVALID_PARAMETER, "invalid parameter"},
      {ERROR_DISK_FULL, "disk full"},
      {ERROR_INVALID_NAME, "invalid name"},
      {ERROR_DIR_NOT_EMPTY, "directory not empty"},
      {ERROR_ALREADY_EXISTS, "already exists"},
      {ERROR_FILENAME_EXCED_RANGE, "file name too long"},
      {ERROR_DIRECTORY, "not a directory"},
  };
  for (const Known& k : kKnown) {
    if (k.code == code) {
      return std::to_string(code) + " (" + k.words + ")";
    }
  }
  return std::to_string(code);
}

std::string NameRefusal(const std::u16string& name) {
  device::DevicePath path;
  switch (device::ParsePath(name, device::Wildcards::kReject, &path)) {
    case device::Status::kOk:
      return "";
    case device::Status::kNameTooLong:
      return "the device refuses paths of 260 characters or more (this one "
             "has " +
             std::to_string(name.size()) + ")";
    case device::Status::kInvalidName:
      return "the device refuses this name: names cannot hold "
             "< > : \" | ? * or control characters";
    default:
      return "the device refuses this name";
  }
}

}  // namespace sfxpack
