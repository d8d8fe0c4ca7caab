// A device whose file system is a folder on the host. Paths are confined to
// the folder, looked up without regard to letter case, and never follow a
// symbolic link; read-only and sharing rules are enforced here, across
// processes, because the tests run as root.
//
// Two ways keep these rules. The usual one resolves each path with one
// kernel call that cannot leave the folder (openat2), keeps the sharing
// table, the count of name changes and the free-space budget in state that
// the device's programs share (shared_state.h), and trusts its index of
// names while that count stands still. The fallback, where that state
// cannot be had (no robust mutexes under qemu-user, no /dev/shm) or when
// SELFEXTRACT_DEVICE_FALLBACK is set, walks each path one folder at a time,
// checks each folder's times before it trusts its names, and keeps sharing
// in locks on the files themselves.
#ifndef SELFEXTRACT_DEVICE_HOST_DEVICE_H_
#define SELFEXTRACT_DEVICE_HOST_DEVICE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/device.h"

namespace device {

// Set (to anything but "" or "0") in a program's environment: that
// program keeps the device's rules the fallback way.
inline constexpr char kFallbackEnv[] = "SELFEXTRACT_DEVICE_FALLBACK";

class HostDevice : public Device {
 public:
  struct Options {
    // Report this figure instead of the host volume's free space.
    std::optional<uint64_t> free_bytes;
    // Keep the rules the fallback way (also when kFallbackEnv is set).
    bool fallback = false;
  };

  // Null with `*error` set when `root` is not an accessible folder.
  static std::unique_ptr<HostDevice> Create(const std::string& root,
                                            const Options& options,
                                            std::string* error);
  ~HostDevice() override = default;
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;

  const std::string& root() const { return root_; }
  // Whether this device keeps its rules the fallback way.
  virtual bool IsFallback() const = 0;
  // A host program (not one of the device's) made or removed names in the
  // folder: every program of the device reads its names again. Names that
  // a lookup expects and no longer finds are read again regardless.
  virtual void HostChanged() = 0;

 protected:
  explicit HostDevice(std::string root) : root_(std::move(root)) {}

 private:
  std::string root_;
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_HOST_DEVICE_H_
