// WalkCache: one fstatat per reused folder, from the root down.
#include "device/walk_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace device {

WalkCache::Levels WalkCache::Reuse(int root_fd,
                                   const std::vector<std::u16string>& parts,
                                   size_t depth, size_t* count,
                                   struct stat* last_st) {
  *count = 0;
  Levels last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The shared vector is copied under the lock so it stays alive through the status calls below,
    // even if Remember replaces it meanwhile.
    last = last_;
  }
  if (!last) return last;
  int dir = root_fd;
  for (size_t i = 0; i < depth && i < last->size(); ++i) {
    const WalkLevel& level = (*last)[i];
    struct stat st;
    // The walk stops at the first level that differs; count then holds how many leading levels
    // matched, and dir advances to each matched folder's descriptor so the next name is looked up
    // inside it.
    if (!level.exact || level.part != parts[i] ||
        ::fstatat(dir, level.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode) || static_cast<uint64_t>(st.st_dev) != level.dev ||
        static_cast<uint64_t>(st.st_ino) != level.ino) {
      break;
    }
    *count = i + 1;
    *last_st = st;
    dir = level.fd->get();
  }
  return last;
}

void WalkCache::Remember(std::vector<WalkLevel> levels) {
  auto kept = std::make_shared<const std::vector<WalkLevel>>(std::move(levels));
  std::lock_guard<std::mutex> lock(mutex_);
  last_ = std::move(kept);
}

}  // namespace device
