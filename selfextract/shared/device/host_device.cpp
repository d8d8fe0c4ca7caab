// HostDevice::Create: the usual way when the device's shared state can be
// had, else the fallback.
#include "device/host_device.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "device/locked_host_device.h"
#include "device/shared_host_device.h"
#include "device/shared_state.h"
#include "device/unique_fd.h"

namespace device {

std::unique_ptr<HostDevice> HostDevice::Create(const std::string& root,
                                               const Options& options,
                                               std::string* error) {
  // Opening the root as a folder checks that it exists and is readable, and gives the descriptor
  // that either kind of device keeps; O_CLOEXEC keeps it out of programs started from here.
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    *error = root + ": " + std::strerror(errno);
    return nullptr;
  }
  const char* forced = std::getenv(kFallbackEnv);
  // Any value of the variable other than "" or "0" forces the fallback, so "1" or "no" both force
  // it.
  const bool fallback =
      options.fallback ||
      (forced != nullptr && *forced != '\0' && std::strcmp(forced, "0") != 0);
  if (!fallback) {
    std::string why;
    // The descriptor is moved only when the shared state attaches, so it is still open for the
    // locked device below; the reason in `why` is dropped.
    if (auto state = SharedState::Attach(fd.get(), &why)) {
      return MakeSharedHostDevice(root, std::move(fd), options,
                                  std::move(state));
    }
  }
  return MakeLockedHostDevice(root, std::move(fd), options);
}

}  // namespace device
