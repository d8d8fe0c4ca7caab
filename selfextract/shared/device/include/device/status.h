// Outcome of a device operation. The Win32 layer turns these into the
// platform's error codes in one place; nothing else needs to know both.
#ifndef SELFEXTRACT_DEVICE_STATUS_H_
#define SELFEXTRACT_DEVICE_STATUS_H_

namespace device {

enum class Status {
  kOk,
  kNotFound,          // the last component does not exist
  kPathNotFound,      // a directory on the way does not exist
  kAccessDenied,      // read-only, a directory where a file is wanted, ...
  kSharingViolation,  // held open or running elsewhere on the device
  kAlreadyExists,     // directory creation over an existing name
  kFileExists,        // exclusive creation over an existing file
  kDirNotEmpty,
  kNotADirectory,
  kDiskFull,
  kInvalidName,
  kNameTooLong,
  kIoError,
  kNoDevice,  // no device is attached to this process
};

const char* StatusText(Status status);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_STATUS_H_
