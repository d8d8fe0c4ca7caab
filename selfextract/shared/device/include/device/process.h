// The device as this process sees it: which device the Win32 calls reach,
// and which device file is the running program. A device program attaches
// to the device that its runner names in the environment; a test installs
// a device for its scope instead.
#ifndef SELFEXTRACT_DEVICE_PROCESS_H_
#define SELFEXTRACT_DEVICE_PROCESS_H_

#include <string>

#include "device/device.h"

namespace device {

// Host folder of the device, set by the runner for every device program.
inline constexpr char kDeviceRootEnv[] = "SELFEXTRACT_DEVICE";
// Optional: the free space that the device reports, in bytes.
inline constexpr char kFreeBytesEnv[] = "SELFEXTRACT_FREE_BYTES";

// Null when no device is attached.
Device* CurrentDevice();
// Device path of the running program's file; empty when it has none.
std::u16string ModulePath();

// Makes `device` the process's device for the lifetime of this object.
class ScopedDevice {
 public:
  explicit ScopedDevice(Device* device, std::u16string module_path = {});
  ~ScopedDevice();
  ScopedDevice(const ScopedDevice&) = delete;
  ScopedDevice& operator=(const ScopedDevice&) = delete;

 private:
  Device* previous_device_;
  std::u16string previous_module_;
};

// Called once at a device program's start. Attaches the device named by
// kDeviceRootEnv, finds the program's own file on it and holds that file
// open as the platform does for a running program (others may read it, but
// not write or delete it) until the process ends. False with `error` set
// when no device is configured or the program is not on it. Also takes the
// device clock and connects to the runner that the environment names, and
// tells it `command_line` (UTF-8).
bool AttachProgram(const std::string& command_line, std::string* error);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_PROCESS_H_
