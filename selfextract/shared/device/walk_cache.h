// The folders of the last path walked from the device's root, kept open:
// a call on the next file of the same folder checks each one with one
// status call instead of opening the whole way again. A folder is reused
// only where a new walk would reach the very same one: the same name,
// found exactly, still a folder, with the same identity. Private to
// HostDevice.
#ifndef SELFEXTRACT_DEVICE_WALK_CACHE_H_
#define SELFEXTRACT_DEVICE_WALK_CACHE_H_

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/unique_fd.h"

namespace device {

using SharedFd = std::shared_ptr<const UniqueFd>;

struct WalkLevel {
  std::u16string part;  // as the path spelled it
  std::string host;     // as stored
  bool exact = false;   // found under the spelled name itself
  uint64_t dev = 0;
  uint64_t ino = 0;
  SharedFd fd;  // the folder
};

class WalkCache {
 public:
  using Levels = std::shared_ptr<const std::vector<WalkLevel>>;

  // The last walk, and how many of its leading folders are folders of
  // `parts` (at most `depth`) that are still there as they were; `last_st`
  // gets the status of the last of those.
  Levels Reuse(int root_fd, const std::vector<std::u16string>& parts,
               size_t depth, size_t* count, struct stat* last_st);
  void Remember(std::vector<WalkLevel> levels);

 private:
  std::mutex mutex_;
  Levels last_;
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_WALK_CACHE_H_
