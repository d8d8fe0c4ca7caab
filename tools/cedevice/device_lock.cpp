// The device's mark as a file, and its lock as an flock() on that file:
// the lock goes with the process, however it ends.
#include "cedevice/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cedevice {

namespace {

std::string MarkPath(const std::string& root) {
  return root + "/" + kDeviceMark;
}

}  // namespace

bool MarkDevice(const std::string& root, std::string* error) {
  const std::string path = MarkPath(root);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = root + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

DeviceLock::~DeviceLock() {
  if (fd_ >= 0) ::close(fd_);
}

DeviceLock::Result DeviceLock::Take(const std::string& root,
                                    std::string* error) {
  // Read-only: a device whose mark cannot be written is still usable.
  const int fd = ::open(MarkPath(root).c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int cause = errno;
    if (fd >= 0) ::close(fd);
    if (fd < 0 && cause != ENOENT && cause != ENOTDIR) {
      *error = root + ": " + std::strerror(cause);
      return Result::kError;
    }
    *error = "no device made by cedevice init in " + root +
             " (make one, or adopt this folder as it is, with: cedevice "
             "init --root " +
             root + ")";
    return Result::kNotADevice;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int cause = errno;
    ::close(fd);
    if (cause == EWOULDBLOCK) {
      *error = "the device " + root +
               " is in use by another cedevice; one run at a time uses a "
               "device";
      return Result::kInUse;
    }
    *error = root + ": " + std::strerror(cause);
    return Result::kError;
  }
  fd_ = fd;
  return Result::kHeld;
}

}  // namespace cedevice
