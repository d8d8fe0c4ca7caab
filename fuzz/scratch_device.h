// A scratch device for the fuzzers: a host folder holding the device and,
// beside it, a canary tree that no input may change. The device is refilled
// with a small known tree before every input; symbolic links inside it point
// at the canary, so that a lookup that followed one would show.
#ifndef SELFEXTRACT_FUZZ_SCRATCH_DEVICE_H_
#define SELFEXTRACT_FUZZ_SCRATCH_DEVICE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "device/host_device.h"

namespace fuzzing {

class ScratchDevice {
 public:
  ScratchDevice();
  ~ScratchDevice();
  ScratchDevice(const ScratchDevice&) = delete;
  ScratchDevice& operator=(const ScratchDevice&) = delete;

  // Empties the device and lays out the known tree again.
  void Reset();
  // Writes a host file below the device folder.
  void Write(const std::string& relative, const std::string& contents) const;
  // Aborts when anything outside the device folder differs from the start.
  void CheckCanary() const;
  // Aborts unless no file or search handle is open.
  static void CheckNoOpenHandles();
  // The largest regular file on the device, in bytes.
  uint64_t LargestFile() const;

  device::HostDevice* host() const { return host_.get(); }
  const std::string& device_root() const { return device_root_; }

 private:
  // Path -> kind, mode and contents (or link target) of everything below
  // the scratch folder except the device.
  std::map<std::string, std::string> Outside() const;

  std::string root_;
  std::string device_root_;
  std::map<std::string, std::string> canary_;
  std::unique_ptr<device::HostDevice> host_;
};

}  // namespace fuzzing

#endif  // SELFEXTRACT_FUZZ_SCRATCH_DEVICE_H_
