// The usual way of keeping a device in a host folder (host_device.h): one
// kernel call resolves a path, and the device's programs share the sharing
// table, the count of name changes and the free-space budget. Private to
// the device runtime.
#ifndef SELFEXTRACT_DEVICE_SHARED_HOST_DEVICE_H_
#define SELFEXTRACT_DEVICE_SHARED_HOST_DEVICE_H_

#include <memory>
#include <string>

#include "device/host_device.h"
#include "device/shared_state.h"
#include "device/unique_fd.h"

namespace device {

std::unique_ptr<HostDevice> MakeSharedHostDevice(
    std::string root, UniqueFd root_fd, const HostDevice::Options& options,
    std::unique_ptr<SharedState> state);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_SHARED_HOST_DEVICE_H_
