// Host file helpers.
#include "common/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tools {

bool ReadWholeFile(const std::string& path, std::string* contents,
                   std::string* error) {
  // `contents` is cleared only once the open succeeds. A later read failure leaves the bytes read
  // so far in it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  contents->clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, const char* data, size_t size, std::string* error) {
  // A short write is resumed from where it stopped until every byte is out.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAtomically(const std::string& path, int mode,
                     const std::function<bool(int, std::string*)>& write,
                     std::string* error,
                     const std::function<int(const std::string&)>& make_temp,
                     const std::function<void()>& gone) {
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string temp;
  int fd = -1;
  // The candidate name is path + ".tmp-" + six letters drawn from the 62 in kLetters. Only a name
  // that already exists (EEXIST) leads to another try, up to 100 tries; any other error stops at
  // once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp-";
    for (int i = 0; i < 6; ++i) temp += kLetters[random() % 62];
    fd = make_temp ? make_temp(temp)
                   : ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                            0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  // The message carries errno from the last creation attempt.
  if (fd < 0) {
    *error = path + ": cannot create a temporary file beside it: " +
             std::strerror(errno);
    return false;
  }
  std::string why;
  bool ok = write(fd, &why);
  // The mode is applied after writing, since the temporary file is created 0600.
  if (ok && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  // The data are synced before the rename, so the final name never points at contents not yet on
  // disk.
  if (ok && ::fsync(fd) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  // The descriptor is always closed, but a close error counts only if every earlier step
  // succeeded.
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    *error = path + ": " + why;
  }
  // `gone` runs after either the rename or the unlink. It does not run when no temporary file was
  // ever created.
  if (gone) gone();
  return ok;
}

}  // namespace tools
