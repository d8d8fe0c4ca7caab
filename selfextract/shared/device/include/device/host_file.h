// What both ways of keeping the device in a host folder share: host errors
// as device statuses, host file status as attributes, an open host file as
// a device File, and a folder's listing. Private to the device runtime.
#ifndef SELFEXTRACT_DEVICE_HOST_FILE_H_
#define SELFEXTRACT_DEVICE_HOST_FILE_H_

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/unique_fd.h"

namespace device {

class SharedState;

Status FromErrno(int err);
bool IsReadOnly(const struct stat& st);
FileInfo InfoOf(std::u16string name, const struct stat& st);
// Blocks of SharedState::kBlock that `size` bytes take.
int64_t BlocksOf(uint64_t size);
// Makes the file open as `fd` read-only or writable as `attributes` say;
// hidden, system and archive bits are accepted but not kept: the host has
// nowhere to keep them.
Status SetModeOf(int fd, uint32_t attributes);

// The entries of the open folder `fd` (which it closes), without "." and
// "..", in the device's name order; names the device cannot spell and
// entries gone meanwhile are left out.
Status ListFolder(int fd, std::vector<FileInfo>* entries);

class HostFile : public File {
 public:
  struct Options {
    // Nobody can write the file while this handle is open (it neither
    // writes nor shares writing): its size stays what it is, and small
    // reads may be served from a window read ahead, since a package's
    // directory is read field by field. The size, when not given, is
    // learnt from the first read that comes short or asked at need.
    bool unchanging = false;
    std::optional<uint64_t> unchanging_size;
    // A handle that writes: the file's size at the open when known (0 for
    // a file made or emptied), for counting the blocks its writes use.
    std::optional<uint64_t> size_at_open;
    // Counts the blocks written, and holds the sharing table's holder
    // that the handle releases when it closes.
    SharedState* state = nullptr;
    uint32_t holder = 0;
  };

  HostFile(UniqueFd fd, const Options& options);
  ~HostFile() override;

  Status ReadAt(uint64_t offset, void* buffer, uint32_t count,
                uint32_t* done) override;
  Status WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                 uint32_t* done) override;
  Status Size(uint64_t* size) override;

 private:
  static constexpr uint32_t kSmallRead = 4096;
  static constexpr uint32_t kWindow = 64 * 1024;

  UniqueFd fd_;
  const bool unchanging_;
  std::optional<uint64_t> size_;  // known, when unchanging
  std::optional<uint64_t> written_size_;
  SharedState* state_;
  uint32_t holder_;
  std::vector<char> window_;
  uint64_t window_start_ = 0;
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_HOST_FILE_H_
