// Resolver: openat2, or a walk where the kernel has none.
#include "device/resolver.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace device {

namespace {

#ifndef SYS_openat2
#define SYS_openat2 437  // the same on every architecture
#endif

enum Support : int { kUnknown, kPresent, kMissing };
std::atomic<int> g_openat2{kUnknown};

// Not every libc spells it, and 64-bit ones make it 0: the kernel adds it
// to openat there itself, but not to openat2 on 32-bit targets.
#ifdef O_LARGEFILE
constexpr uint64_t kLargeFile = O_LARGEFILE;
#else
constexpr uint64_t kLargeFile = 0;
#endif

constexpr int kRetries = 8;  // EAGAIN: a rename raced the resolution

}  // namespace

bool Resolver::UsesOpenat2() { return g_openat2.load() != kMissing; }

int Resolver::Open(const std::string& relative, int flags, mode_t mode) const {
  if (!walk_ && g_openat2.load(std::memory_order_relaxed) != kMissing) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC) | kLargeFile;
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const char* path = relative.empty() ? "." : relative.c_str();
    for (int attempt = 0; attempt < kRetries; ++attempt) {
      const long fd = ::syscall(SYS_openat2, root_fd_, path, &how, sizeof how);
      if (fd >= 0) {
        g_openat2.store(kPresent, std::memory_order_relaxed);
        return static_cast<int>(fd);
      }
      if (errno == ENOSYS || errno == EPERM) {
        // Once per process: the walk from now on. EPERM from the call
        // itself is a filter's answer; a file's permissions give EACCES.
        if (g_openat2.load() == kUnknown || errno == ENOSYS) {
          g_openat2.store(kMissing);
          break;
        }
        return -1;
      }
      if (errno != EAGAIN) return -1;
    }
  }
  return Walk(relative, flags, mode);
}

int Resolver::Walk(const std::string& relative, int flags, mode_t mode) const {
  if (relative.empty()) return ::openat(root_fd_, ".", flags | O_CLOEXEC, mode);
  int dir = root_fd_;
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    const std::string name = relative.substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    int next;
    if (slash == std::string::npos) {
      next = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } else {
      // A link on the way is no folder: ENOTDIR.
      next = ::openat(dir, name.c_str(),
                      O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    }
    const int saved = errno;
    if (dir != root_fd_) ::close(dir);
    errno = saved;
    if (next < 0 || slash == std::string::npos) return next;
    dir = next;
    start = slash + 1;
  }
}

}  // namespace device
