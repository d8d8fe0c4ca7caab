// The fallback way of keeping a device in a host folder (host_device.h):
// a walk per path, folder times checked before names are trusted, sharing
// in locks on the files themselves. Private to the device runtime.
#ifndef SELFEXTRACT_DEVICE_LOCKED_HOST_DEVICE_H_
#define SELFEXTRACT_DEVICE_LOCKED_HOST_DEVICE_H_

#include <memory>
#include <string>

#include "device/host_device.h"
#include "device/unique_fd.h"

namespace device {

std::unique_ptr<HostDevice> MakeLockedHostDevice(
    std::string root, UniqueFd root_fd, const HostDevice::Options& options);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_LOCKED_HOST_DEVICE_H_
