// Human-readable names of device outcomes, for tools and diagnostics.
#include "device/status.h"

namespace device {

// Maps each Status to a short lowercase phrase; kSharingViolation reads as "in use". Every result
// is a string literal, so callers may keep the pointer for as long as they like.
const char* StatusText(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kNotFound:
      return "file not found";
    case Status::kPathNotFound:
      return "path not found";
    case Status::kAccessDenied:
      return "access denied";
    case Status::kSharingViolation:
      return "in use";
    case Status::kAlreadyExists:
      return "already exists";
    case Status::kFileExists:
      return "file exists";
    case Status::kDirNotEmpty:
      return "directory not empty";
    case Status::kNotADirectory:
      return "not a directory";
    case Status::kDiskFull:
      return "disk full";
    case Status::kInvalidName:
      return "invalid name";
    case Status::kNameTooLong:
      return "name too long";
    case Status::kIoError:
      return "I/O error";
    case Status::kNoDevice:
      return "no device";
  }
  // Reached only for a value that no case names, such as an integer cast to Status.
  return "unknown";
}

}  // namespace device
