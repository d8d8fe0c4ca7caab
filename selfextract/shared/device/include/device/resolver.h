// Paths below the device folder resolved by the kernel: one openat2(2) from
// a descriptor of the device's root, with every symbolic link refused and
// nothing allowed to leave the root, so a folder swapped for a link between
// or during calls cannot lead outside. Where openat2 is missing (ENOSYS:
// older kernels, qemu-user) or refused (EPERM: a seccomp filter), or when
// forced, a walk with openat(O_PATH | O_NOFOLLOW) per component does the
// same. Private to the device runtime.
#ifndef SELFEXTRACT_DEVICE_RESOLVER_H_
#define SELFEXTRACT_DEVICE_RESOLVER_H_

#include <sys/types.h>

#include <string>

namespace device {

class Resolver {
 public:
  // `root_fd` stays the caller's. With `walk`, openat2 is never tried.
  Resolver(int root_fd, bool walk) : root_fd_(root_fd), walk_(walk) {}

  // Opens `relative` ("a/b/c": names as stored, no "." or "..", no leading
  // or doubled "/"; "" is the root) with open(2)'s `flags` and `mode`. A
  // symbolic link on the way fails (ELOOP, or ENOTDIR for the walk's
  // folders); a last component that is a link opens as the link only with
  // O_PATH | O_NOFOLLOW, else fails with ELOOP. -1 with errno on failure.
  int Open(const std::string& relative, int flags, mode_t mode = 0) const;

  // Whether this process resolves with openat2.
  static bool UsesOpenat2();

 private:
  int Walk(const std::string& relative, int flags, mode_t mode) const;

  int root_fd_;
  bool walk_;
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_RESOLVER_H_
