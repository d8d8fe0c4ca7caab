// The device's file system as one virtual interface. HostDevice keeps it in
// a host folder; FaultDevice wraps any device to fail chosen calls in tests.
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
class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes at `offset`; 0 bytes at or past the end.
  virtual Status ReadAt(uint64_t offset, void* buffer, uint32_t count,
                        uint32_t* done) = 0;
  // Writes at `offset`, extending the file as needed.
  virtual Status WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                         uint32_t* done) = 0;
  virtual Status Size(uint64_t* size) = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  // `existed` tells whether the file was there before the call.
  virtual Status Open(const DevicePath& path, uint32_t access, uint32_t share,
                      Disposition disposition, std::unique_ptr<File>* file,
                      bool* existed) = 0;
  virtual Status GetInfo(const DevicePath& path, FileInfo* info) = 0;
  virtual Status SetAttributes(const DevicePath& path, uint32_t attributes) = 0;
  virtual Status DeleteFile(const DevicePath& path) = 0;
  virtual Status CreateDirectory(const DevicePath& path) = 0;
  virtual Status RemoveDirectory(const DevicePath& path) = 0;
  // The entries of a directory, without "." and "..", in name order.
  virtual Status List(const DevicePath& directory,
                      std::vector<FileInfo>* entries) = 0;
  // Free bytes of the volume that would hold `path`, existing or not.
  virtual Status FreeSpace(const DevicePath& path, uint64_t* free_bytes) = 0;
  // The host file that stands for `path`, for starting a program stored
  // there; devices that have none refuse.
  virtual Status HostPathOf(const DevicePath& path, std::string* host_path) {
    (void)path;
    (void)host_path;
    return Status::kAccessDenied;
  }
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_DEVICE_H_
