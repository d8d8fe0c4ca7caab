// The device's file system as one virtual interface. HostDevice keeps it in
// a host folder; FaultDevice wraps any device to fail chosen calls in tests.
//
// Every call returns kOk or one of the statuses listed with it. Besides
// those, any call may return kIoError (the host failed in a way the device
// has no word for), kNameTooLong, and the host's kAccessDenied (a host
// folder the user may not read); calls that write may return kDiskFull.
//
// Threads: a Device may be called from several threads at once, and from
// several programs on one device folder, each keeping the device's rules
// for the others. A File is used by one thread at a time (the Win32 layer
// holds a lock per handle); several Files, even of one host file, may be
// used at once.
#ifndef SELFEXTRACT_DEVICE_DEVICE_H_
#define SELFEXTRACT_DEVICE_DEVICE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/path.h"
#include "device/status.h"

namespace device {

// Attribute bits, with the platform's values.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrNormal = 0x80;

// Access and share bits of an open file.
inline constexpr uint32_t kAccessRead = 1;
inline constexpr uint32_t kAccessWrite = 2;
// Held for execution, as a running program's own file is: deleting it is
// refused outright rather than as a sharing conflict.
inline constexpr uint32_t kAccessExecute = 4;
inline constexpr uint32_t kShareRead = 1;
inline constexpr uint32_t kShareWrite = 2;

enum class Disposition {
  kCreateNew,
  kCreateAlways,
  kOpenExisting,
  kOpenAlways,
  kTruncateExisting
};

struct FileInfo {
  std::u16string name;  // as stored, letter case preserved
  uint32_t attributes = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // since the Unix epoch
};

// An open file. Positions belong to the caller; closing is destruction.
// The caller reads and writes only with the access it opened the file for
// (the Win32 layer checks that before it calls).
class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes at `offset`; 0 bytes at or past the end.
  virtual Status ReadAt(uint64_t offset, void* buffer, uint32_t count,
                        uint32_t* done) = 0;
  // Writes at `offset`, extending the file as needed; `done` counts what
  // was written before a failure (kDiskFull, or kIoError).
  virtual Status WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                         uint32_t* done) = 0;
  virtual Status Size(uint64_t* size) = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  // Opens or makes a file; `existed` tells whether it was there before the
  // call. kNotFound (no such file, and the disposition makes none),
  // kPathNotFound (a folder on the way is missing), kFileExists
  // (kCreateNew over a file), kAccessDenied (a folder, the root, or a
  // read-only file opened for writing), kSharingViolation (held open
  // elsewhere on the device with modes that conflict), kInvalidName (a
  // file's name ending in a separator).
  virtual Status Open(const DevicePath& path, uint32_t access, uint32_t share,
                      Disposition disposition, std::unique_ptr<File>* file,
                      bool* existed) = 0;
  // kNotFound, kPathNotFound, kInvalidName (a file's name ending in a
  // separator).
  virtual Status GetInfo(const DevicePath& path, FileInfo* info) = 0;
  // kNotFound, kPathNotFound, kAccessDenied (the root, or read-only asked
  // of a folder).
  virtual Status SetAttributes(const DevicePath& path, uint32_t attributes) = 0;
  // kNotFound, kPathNotFound, kAccessDenied (a folder, the root, a
  // read-only file, or a running program's file), kSharingViolation (held
  // open), kInvalidName.
  virtual Status DeleteFile(const DevicePath& path) = 0;
  // kAlreadyExists (any entry of that name, or the root), kPathNotFound.
  virtual Status CreateDirectory(const DevicePath& path) = 0;
  // kNotFound, kPathNotFound, kNotADirectory, kDirNotEmpty, kAccessDenied
  // (the root, or a read-only folder).
  virtual Status RemoveDirectory(const DevicePath& path) = 0;
  // The entries of a directory, without "." and "..", in name order.
  // kPathNotFound (missing, or not a folder).
  virtual Status List(const DevicePath& directory,
                      std::vector<FileInfo>* entries) = 0;
  // Free bytes of the volume that would hold `path`, existing or not.
  // Only the general statuses.
  virtual Status FreeSpace(const DevicePath& path, uint64_t* free_bytes) = 0;
  // The host file that stands for `path`, for starting a program stored
  // there; devices that have none refuse with kAccessDenied.
  virtual Status HostPathOf(const DevicePath& path, std::string* host_path) {
    (void)path;
    (void)host_path;
    return Status::kAccessDenied;
  }
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_DEVICE_H_
