// The mark that cedevice init leaves in a device folder, and the lock on it
// that a run of cedevice holds for as long as it uses the device.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_DEVICE_LOCK_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_DEVICE_LOCK_H_

#include <string>

namespace cedevice {

// A host name the device cannot spell (it is not UTF-8): the device layer
// leaves such names out of every listing, so the device's programs never
// see the mark, and the snapshots and compare leave it out as well.
inline constexpr char kDeviceMark[] = ".cedevice-device\xff";

// Leaves the mark in `root`, a device folder init has just made or kept.
bool MarkDevice(const std::string& root, std::string* error);

class DeviceLock {
 public:
  enum class Result { kHeld, kNotADevice, kInUse, kError };
  DeviceLock() = default;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();
  // Takes the device at `root` without waiting; `error` says why not.
  Result Take(const std::string& root, std::string* error);

 private:
  int fd_ = -1;
};

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_DEVICE_LOCK_H_
