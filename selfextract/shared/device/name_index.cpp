// NameIndex: folded-name indexes of host folders, kept true across
// processes.
//
// An index is trusted while the folder's ctime and mtime are those it was
// read at. The kernel gives a folder whose times were just read a finer
// time at its next change, and device programs change folders only under
// the folder's flock(), checking the times before and after; where the
// times cannot tell their change apart (a coarse clock, one tick), they
// stamp the mtime with the fine clock, so the next reader sees it.
#include "device/name_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "device/path.h"
#include "device/utf.h"

namespace device {

namespace {

std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

std::optional<std::u16string> FoldedHost(const std::string& host_name) {
  auto name = Utf8ToUtf16(host_name);
  if (!name) return std::nullopt;
  return Folded(*name);
}

class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    const int saved = errno;
    ::flock(fd_, LOCK_UN);
    errno = saved;
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

NameIndex::Key NameIndex::KeyOf(const struct stat& st) {
  return Key{static_cast<uint64_t>(st.st_dev),
             static_cast<uint64_t>(st.st_ino)};
}

NameIndex::Stamp NameIndex::StampOf(const struct stat& st) {
  return Stamp{
      static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
          st.st_mtim.tv_nsec};
}

NameIndex::Folder* NameIndex::Trusted(const Key& key, const Stamp& stamp) {
  auto it = folders_.find(key);
  if (it == folders_.end()) return nullptr;
  if (!(it->second.stamp == stamp)) {
    Forget(key);
    return nullptr;
  }
  ages_.splice(ages_.begin(), ages_, it->second.age);
  return &it->second;
}

void NameIndex::Forget(const Key& key) {
  auto it = folders_.find(key);
  if (it == folders_.end()) return;
  ages_.erase(it->second.age);
  folders_.erase(it);
}

NameIndex::Folder* NameIndex::Read(int dir_fd, const Key& key) {
  Forget(key);
  struct stat before;
  if (::fstat(dir_fd, &before) != 0) return nullptr;
  const int scan_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan_fd < 0) return nullptr;
  DIR* dir = ::fdopendir(scan_fd);
  if (dir == nullptr) {
    ::close(scan_fd);
    return nullptr;
  }
  Folder folder;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    auto folded = FoldedHost(entry->d_name);
    if (!folded) continue;  // a host name the device cannot spell
    if (!folder.names.emplace(std::move(*folded), entry->d_name).second) {
      folder.has_alikes = true;
    }
  }
  ::closedir(dir);
  struct stat after;
  if (::fstat(dir_fd, &after) != 0) return nullptr;
  folder.stamp = StampOf(after);
  if (!(StampOf(before) == folder.stamp)) return nullptr;
  ages_.push_front(key);
  folder.age = ages_.begin();
  Folder& stored = folders_[key] = std::move(folder);
  while (folders_.size() > max_folders_) Forget(ages_.back());
  return &stored;
}

Status NameIndex::Find(int dir_fd, const std::u16string& name,
                       std::string* host_name, struct stat* st,
                       const struct stat* dir_st) {
  const std::u16string folded = Folded(name);
  MutexLock lock(&mutex_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat now;
    if (attempt > 0 || dir_st == nullptr) {
      if (::fstat(dir_fd, &now) != 0) return Status::kIoError;
      dir_st = &now;
    }
    const Key key = KeyOf(*dir_st);
    Folder* folder = Trusted(key, StampOf(*dir_st));
    if (folder == nullptr) folder = Read(dir_fd, key);
    if (folder == nullptr) break;  // changing as we read: scan it plainly
    auto it = folder->names.find(folded);
    if (it == folder->names.end()) return Status::kNotFound;
    if (::fstatat(dir_fd, it->second.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
      *host_name = it->second;
      return Status::kOk;
    }
    Forget(key);  // changed by a host program within one clock tick
  }
  const int scan_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan_fd < 0) return Status::kIoError;
  DIR* dir = ::fdopendir(scan_fd);
  if (dir == nullptr) {
    ::close(scan_fd);
    return Status::kIoError;
  }
  Status result = Status::kNotFound;
  while (const dirent* entry = ::readdir(dir)) {
    auto candidate = FoldedHost(entry->d_name);
    if (!candidate || *candidate != folded) continue;
    if (::fstatat(dir_fd, entry->d_name, st, AT_SYMLINK_NOFOLLOW) == 0) {
      *host_name = entry->d_name;
      result = Status::kOk;
      break;
    }
  }
  ::closedir(dir);
  return result;
}

int NameIndex::Add(int dir_fd, const std::string& host_name,
                   const std::function<int()>& make) {
  return Change(dir_fd, host_name, true, make);
}

int NameIndex::Remove(int dir_fd, const std::string& host_name,
                      const std::function<int()>& remove) {
  return Change(dir_fd, host_name, false, remove);
}

int NameIndex::Change(int dir_fd, const std::string& host_name, bool adding,
                      const std::function<int()>& change) {
  const auto folded = FoldedHost(host_name);
  MutexLock lock(&mutex_);
  FolderLock folder_lock(dir_fd);
  struct stat st;
  if (::fstat(dir_fd, &st) != 0) return change();
  const Key key = KeyOf(st);
  const Stamp before = StampOf(st);
  Folder* folder = Trusted(key, before);
  if (adding) {
    // The name may have come in other letter case since it was looked up.
    if (folder == nullptr) folder = Read(dir_fd, key);
    if (folder != nullptr && folded) {
      auto it = folder->names.find(*folded);
      if (it != folder->names.end() && it->second != host_name) {
        errno = EEXIST;
        return -1;
      }
    }
  }
  const int result = change();
  const int saved = errno;
  Stamp after = before;
  if (::fstat(dir_fd, &st) == 0) after = StampOf(st);
  if (result >= 0 && after == before) {
    // One clock tick held both times: make the change visible.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    int64_t now_ns =
        static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (now_ns == before.mtime_ns) ++now_ns;
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(now_ns / 1000000000);
    times[1].tv_nsec = static_cast<long>(now_ns % 1000000000);
    if (::futimens(dir_fd, times) != 0 || ::fstat(dir_fd, &st) != 0) {
      folder = nullptr;
      Forget(key);
    } else {
      after = StampOf(st);
    }
  }
  if (folder != nullptr) {
    if (result < 0) {
      if (!(after == before)) Forget(key);
    } else if (!folded) {
      Forget(key);
    } else if (adding) {
      if (!folder->names.emplace(*folded, host_name).second) {
        folder->has_alikes = true;
      }
      folder->stamp = after;
    } else {
      auto it = folder->names.find(*folded);
      if (folder->has_alikes || it == folder->names.end() ||
          it->second != host_name) {
        Forget(key);
      } else {
        folder->names.erase(it);
        folder->stamp = after;
      }
    }
  }
  errno = saved;
  return result;
}

}  // namespace device
