// HostDevice: the device's file system in a host folder.
//
// Every lookup walks from a descriptor of the root, one component at a time,
// with O_NOFOLLOW, so no path can leave the folder. Sharing is kept in
// open-file-description locks on bytes far past any real data, one byte per
// fact ("open", "reads", "writes", "denies reading", "denies writing",
// "runs"), so it holds across processes and ends with the last descriptor;
// an flock() on the file serialises check-and-take.
#include "device/host_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "device/name_index.h"
#include "device/unique_fd.h"
#include "device/walk_cache.h"
#include "device/utf.h"

namespace device {

namespace {

constexpr off_t kLockBase = off_t{1} << 62;
// In this order the usual opens hold neighbouring slots, taken in one call:
// writing shared, reading shared or not, reading with writing denied.
enum Slot : off_t { kWrites, kDeniesRead, kOpen, kReads, kDeniesWrite, kRuns };

constexpr int kSlots = 6;
// Linux moves at most this much in one read.
constexpr uint32_t kMaxOneRead = 0x7ffff000;

// Takes the slots whose bits are set in `slots`, one call per run of
// neighbours.
bool TakeShared(int fd, unsigned slots) {
  for (int first = 0; first < kSlots;) {
    if (!(slots & (1u << first))) {
      ++first;
      continue;
    }
    int end = first;
    while (end < kSlots && (slots & (1u << end))) ++end;
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + first;
    fl.l_len = end - first;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) return false;
    first = end;
  }
  return true;
}

// Whether another open of the file holds `slot`, or with `count` slots
// from it, any of them.
bool HeldElsewhere(int fd, Slot slot, int count = 1) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + slot;
  fl.l_len = count;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // assume the worst
  return fl.l_type != F_UNLCK;
}

class Guard {
 public:
  explicit Guard(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~Guard() { ::flock(fd_, LOCK_UN); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  int fd_;
};

Status FromErrno(int err) {
  switch (err) {
    case ENOENT:
      return Status::kNotFound;
    case ENOTDIR:
      return Status::kPathNotFound;
    case EACCES:
    case EPERM:
    case ELOOP:
    case EISDIR:
    case EROFS:
      return Status::kAccessDenied;
    case EEXIST:
      return Status::kAlreadyExists;
    case ENOTEMPTY:
      return Status::kDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Status::kDiskFull;
    case ENAMETOOLONG:
      return Status::kNameTooLong;
    case EBUSY:
    case ETXTBSY:
      return Status::kSharingViolation;
    default:
      return Status::kIoError;
  }
}

uint32_t AttributesOf(const struct stat& st) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    attributes |= kAttrReadOnly;
  }
  return attributes ? attributes : kAttrNormal;
}

bool IsReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

FileInfo InfoOf(std::u16string name, const struct stat& st) {
  FileInfo info;
  info.name = std::move(name);
  info.attributes = AttributesOf(st);
  info.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  info.modified_ns =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

// Finds `name` in the directory `dir_fd`, exactly or else in other letter
// case. On success `host_name` is the name as stored.
Status FindEntry(NameIndex& index, int dir_fd, const struct stat* dir_st,
                 const std::u16string& name, std::string* host_name,
                 struct stat* st) {
  auto utf8 = Utf16ToUtf8(name);
  if (!utf8) return Status::kInvalidName;
  if (::fstatat(dir_fd, utf8->c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
    *host_name = std::move(*utf8);
    return Status::kOk;
  }
  if (errno != ENOENT) return FromErrno(errno);
  return index.Find(dir_fd, name, host_name, st, dir_st);
}

// Reads `count` bytes at `offset` into `out`, fewer only at the end of the
// file.
Status ReadWhole(int fd, uint64_t offset, char* out, uint32_t count,
                 uint32_t* done) {
  *done = 0;
  while (*done < count) {
    const ssize_t n = ::pread(fd, out + *done, count - *done,
                              static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::kIoError;
    }
    if (n == 0) break;
    const uint32_t wanted = count - *done;
    *done += static_cast<uint32_t>(n);
    // A short read of a regular file stops at its end, unless the
    // request was beyond what one call moves.
    if (static_cast<uint32_t>(n) < wanted && wanted <= kMaxOneRead) break;
  }
  return Status::kOk;
}

class HostFile : public File {
 public:
  // With `unchanging_size`, nobody can write the file while this handle is
  // open (it neither writes nor shares writing): its size stays that, and
  // small reads may be served from a window read ahead, since a package's
  // directory is read field by field.
  HostFile(UniqueFd fd, std::optional<uint64_t> unchanging_size)
      : fd_(std::move(fd)), size_(unchanging_size) {}

  Status ReadAt(uint64_t offset, void* buffer, uint32_t count,
                uint32_t* done) override {
    auto* out = static_cast<char*>(buffer);
    if (size_ && offset >= *size_) {
      *done = 0;  // the read that finds the end, without asking the host
      return Status::kOk;
    }
    if (!size_ || count > kSmallRead) {
      return ReadWhole(fd_.get(), offset, out, count, done);
    }
    const uint64_t window_end = window_start_ + window_.size();
    if (offset < window_start_ || offset + count > window_end) {
      // Backwards from the last window, the new one ends with this read.
      uint64_t start = offset;
      if (offset < window_start_) {
        start = offset + count > kWindow ? offset + count - kWindow : 0;
      }
      window_.resize(kWindow);
      uint32_t got = 0;
      if (Status s = ReadWhole(fd_.get(), start, window_.data(), kWindow, &got);
          s != Status::kOk) {
        window_.clear();
        window_start_ = 0;
        return s;
      }
      window_.resize(got);
      window_start_ = start;
    }
    const uint64_t end = window_start_ + window_.size();
    *done =
        offset >= end
            ? 0
            : static_cast<uint32_t>(std::min<uint64_t>(count, end - offset));
    if (*done)
      std::memcpy(out, window_.data() + (offset - window_start_), *done);
    return Status::kOk;
  }

  Status WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                 uint32_t* done) override {
    *done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (*done < count) {
      const ssize_t n = ::pwrite(fd_.get(), in + *done, count - *done,
                                 static_cast<off_t>(offset + *done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno) == Status::kDiskFull ? Status::kDiskFull
                                                     : Status::kIoError;
      }
      *done += static_cast<uint32_t>(n);
    }
    return Status::kOk;
  }

  Status Size(uint64_t* size) override {
    if (size_) {
      *size = *size_;
      return Status::kOk;
    }
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) return Status::kIoError;
    *size = static_cast<uint64_t>(st.st_size);
    return Status::kOk;
  }

 private:
  static constexpr uint32_t kSmallRead = 4096;
  static constexpr uint32_t kWindow = 64 * 1024;

  UniqueFd fd_;
  const std::optional<uint64_t> size_;
  std::vector<char> window_;
  uint64_t window_start_ = 0;
};

}  // namespace

struct HostDevice::Located {
  SharedFd dir;      // the directory that holds the last component
  std::string name;  // its host name, as stored when it exists
  bool exists = false;
  struct stat st {};
};

std::unique_ptr<HostDevice> HostDevice::Create(const std::string& root,
                                               const Options& options,
                                               std::string* error) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = root + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<HostDevice>(new HostDevice(root, fd, options));
}

HostDevice::HostDevice(std::string root, int root_fd, const Options& options)
    : root_(std::move(root)),
      root_fd_(root_fd),
      root_dir_(std::make_shared<const UniqueFd>(root_fd)),
      options_(options),
      index_(std::make_unique<NameIndex>()),
      walks_(std::make_unique<WalkCache>()) {}

HostDevice::~HostDevice() = default;

Status HostDevice::Locate(const DevicePath& path, Located* out) {
  if (path.IsRoot()) {
    out->name.assign(1, '.');
    out->exists = ::fstat(root_fd_, &out->st) == 0;
    out->dir = root_dir_;
    return Status::kOk;
  }
  const size_t depth = path.parts.size() - 1;
  // The status of `dir` as the walk found it, when it has one: the name
  // index checks its times with it.
  struct stat dir_st;
  const struct stat* known = nullptr;
  size_t reused = 0;
  WalkCache::Levels last;
  if (depth > 0) {
    last = walks_->Reuse(root_fd_, path.parts, depth, &reused, &dir_st);
  }
  if (reused > 0) known = &dir_st;
  SharedFd dir = reused > 0 ? (*last)[reused - 1].fd : root_dir_;
  // Filled only when the walk goes past the reused folders.
  std::vector<WalkLevel> levels;
  for (size_t i = reused; i < depth; ++i) {
    std::string name;
    struct stat st;
    const Status status =
        FindEntry(*index_, dir->get(), known, path.parts[i], &name, &st);
    if (status == Status::kInvalidName || status == Status::kNameTooLong) {
      return status;
    }
    if (status != Status::kOk || !S_ISDIR(st.st_mode)) {
      return Status::kPathNotFound;
    }
    UniqueFd next(::openat(dir->get(), name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      return (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                 ? Status::kPathNotFound
                 : FromErrno(errno);
    }
    if (::fstat(next.get(), &st) != 0) return Status::kIoError;
    dir_st = st;
    known = &dir_st;
    const bool exact = Utf16ToUtf8(path.parts[i]) == name;
    dir = std::make_shared<const UniqueFd>(std::move(next));
    if (levels.empty()) {
      levels.reserve(depth);
      if (reused > 0) levels.assign(last->begin(), last->begin() + reused);
    }
    levels.push_back(WalkLevel{path.parts[i], std::move(name), exact,
                               static_cast<uint64_t>(st.st_dev),
                               static_cast<uint64_t>(st.st_ino), dir});
  }
  // A walk through known folders only keeps the longer one remembered, so
  // calls that alternate between a folder and its parent reuse both.
  if (!levels.empty()) walks_->Remember(std::move(levels));
  const Status status = FindEntry(*index_, dir->get(), known, path.parts.back(),
                                  &out->name, &out->st);
  if (status == Status::kNotFound) {
    out->name = *Utf16ToUtf8(path.parts.back());
    out->exists = false;
  } else if (status == Status::kOk) {
    out->exists = true;
  } else {
    return status;
  }
  out->dir = std::move(dir);
  return Status::kOk;
}

Status HostDevice::Open(const DevicePath& path, uint32_t access, uint32_t share,
                        Disposition disposition, std::unique_ptr<File>* file,
                        bool* existed) {
  file->reset();
  *existed = false;
  if (path.IsRoot()) return Status::kAccessDenied;
  const bool truncate = disposition == Disposition::kCreateAlways ||
                        disposition == Disposition::kTruncateExisting;
  const bool writes = (access & kAccessWrite) || truncate;
  // A name created by another process between lookup and creation is
  // looked up again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    Located loc;
    if (Status s = Locate(path, &loc); s != Status::kOk) return s;
    UniqueFd fd;
    if (loc.exists) {
      if (!S_ISREG(loc.st.st_mode)) return Status::kAccessDenied;
      if (path.trailing_separator) return Status::kInvalidName;
      if (disposition == Disposition::kCreateNew) return Status::kFileExists;
      if (writes && IsReadOnly(loc.st)) return Status::kAccessDenied;
      fd.reset(::openat(
          loc.dir->get(), loc.name.c_str(),
          (writes ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (!fd.valid()) {
        if (errno == ENOENT) continue;
        return FromErrno(errno);
      }
    } else {
      if (disposition == Disposition::kOpenExisting ||
          disposition == Disposition::kTruncateExisting) {
        return Status::kNotFound;
      }
      if (path.trailing_separator) return Status::kInvalidName;
      fd.reset(index_->Add(loc.dir->get(), loc.name, [&] {
        return ::openat(loc.dir->get(), loc.name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0644);
      }));
      if (!fd.valid()) {
        if (errno == EEXIST) continue;
        return FromErrno(errno);
      }
    }
    bool conflict;
    bool gone;
    off_t size_now = 0;
    {
      Guard guard(fd.get());
      // A lone opener finds no slot held at all, in one call.
      conflict =
          HeldElsewhere(fd.get(), Slot{0}, kSlots) &&
          (((access & kAccessRead) && HeldElsewhere(fd.get(), kDeniesRead)) ||
           ((access & kAccessWrite) && HeldElsewhere(fd.get(), kDeniesWrite)) ||
           (!(share & kShareRead) && HeldElsewhere(fd.get(), kReads)) ||
           (!(share & kShareWrite) && HeldElsewhere(fd.get(), kWrites)));
      struct stat now;
      gone = ::fstat(fd.get(), &now) != 0 || now.st_nlink == 0;
      size_now = gone ? 0 : now.st_size;
      if (!conflict && !gone) {
        unsigned slots = 1u << kOpen;
        if (access & kAccessRead) slots |= 1u << kReads;
        if (access & kAccessWrite) slots |= 1u << kWrites;
        if (!(share & kShareRead)) slots |= 1u << kDeniesRead;
        if (!(share & kShareWrite)) slots |= 1u << kDeniesWrite;
        if (access & kAccessExecute) slots |= 1u << kRuns;
        const bool held = TakeShared(fd.get(), slots);
        if (!held) return Status::kIoError;
        if (truncate && loc.exists && ::ftruncate(fd.get(), 0) != 0) {
          return FromErrno(errno);
        }
      }
    }
    if (conflict) return Status::kSharingViolation;
    if (gone) continue;
    *existed = loc.exists;
    std::optional<uint64_t> unchanging_size;
    if (!writes && !(share & kShareWrite)) {
      unchanging_size = static_cast<uint64_t>(size_now);
    }
    *file = std::make_unique<HostFile>(std::move(fd), unchanging_size);
    return Status::kOk;
  }
  return Status::kSharingViolation;
}

Status HostDevice::GetInfo(const DevicePath& path, FileInfo* info) {
  Located loc;
  if (Status s = Locate(path, &loc); s != Status::kOk) return s;
  if (!loc.exists) return Status::kNotFound;
  if (path.trailing_separator && !S_ISDIR(loc.st.st_mode)) {
    return Status::kInvalidName;
  }
  *info =
      InfoOf(path.IsRoot() ? std::u16string() : *Utf8ToUtf16(loc.name), loc.st);
  return Status::kOk;
}

Status HostDevice::SetAttributes(const DevicePath& path, uint32_t attributes) {
  if (path.IsRoot()) return Status::kAccessDenied;
  Located loc;
  if (Status s = Locate(path, &loc); s != Status::kOk) return s;
  if (!loc.exists) return Status::kNotFound;
  if (S_ISLNK(loc.st.st_mode)) {
    // A link has nothing to clear, and what it points to is not ours.
    return (attributes & kAttrReadOnly) ? Status::kAccessDenied : Status::kOk;
  }
  // Change the inode that was found, never one a link points to.
  UniqueFd fd(::openat(loc.dir->get(), loc.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return FromErrno(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Status::kIoError;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  // Hidden, system and archive bits are accepted but not kept: the host
  // has nowhere to keep them.
  if (mode != (st.st_mode & 07777) && ::fchmod(fd.get(), mode) != 0) {
    return FromErrno(errno);
  }
  return Status::kOk;
}

Status HostDevice::Unlink(const Located& loc, int flags) {
  return index_->Remove(loc.dir->get(), loc.name,
                        [&] {
                          return ::unlinkat(loc.dir->get(), loc.name.c_str(),
                                            flags);
                        }) == 0
             ? Status::kOk
             : FromErrno(errno);
}

Status HostDevice::DeleteFile(const DevicePath& path) {
  if (path.IsRoot()) return Status::kAccessDenied;
  Located loc;
  if (Status s = Locate(path, &loc); s != Status::kOk) return s;
  if (!loc.exists) return Status::kNotFound;
  if (S_ISDIR(loc.st.st_mode)) return Status::kAccessDenied;
  if (path.trailing_separator) return Status::kInvalidName;
  if (S_ISLNK(loc.st.st_mode)) {
    // The link itself goes; what it points to is not the device's.
    return Unlink(loc, 0);
  }
  if (IsReadOnly(loc.st)) return Status::kAccessDenied;
  UniqueFd fd(::openat(loc.dir->get(), loc.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return FromErrno(errno);
  Guard guard(fd.get());
  if (HeldElsewhere(fd.get(), kRuns)) return Status::kAccessDenied;
  if (HeldElsewhere(fd.get(), kOpen)) return Status::kSharingViolation;
  return Unlink(loc, 0);
}

Status HostDevice::CreateDirectory(const DevicePath& path) {
  if (path.IsRoot()) return Status::kAlreadyExists;
  Located loc;
  if (Status s = Locate(path, &loc); s != Status::kOk) return s;
  if (loc.exists) return Status::kAlreadyExists;
  return index_->Add(loc.dir->get(), loc.name,
                     [&] {
                       return ::mkdirat(loc.dir->get(), loc.name.c_str(), 0755);
                     }) == 0
             ? Status::kOk
             : FromErrno(errno);
}

Status HostDevice::RemoveDirectory(const DevicePath& path) {
  if (path.IsRoot()) return Status::kAccessDenied;
  Located loc;
  if (Status s = Locate(path, &loc); s != Status::kOk) return s;
  if (!loc.exists) return Status::kNotFound;
  if (!S_ISDIR(loc.st.st_mode)) return Status::kNotADirectory;
  if (IsReadOnly(loc.st)) return Status::kAccessDenied;
  const Status status = Unlink(loc, AT_REMOVEDIR);
  if (status == Status::kOk) return status;
  return errno == EEXIST ? Status::kDirNotEmpty : FromErrno(errno);
}

Status HostDevice::List(const DevicePath& directory,
                        std::vector<FileInfo>* entries) {
  entries->clear();
  Located loc;
  if (Status s = Locate(directory, &loc); s != Status::kOk) return s;
  if (!loc.exists || !S_ISDIR(loc.st.st_mode)) return Status::kPathNotFound;
  const int fd = ::openat(loc.dir->get(), loc.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return Status::kIoError;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    auto name = Utf8ToUtf16(entry->d_name);
    struct stat st;
    if (!name ||
        ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // a host name the device cannot spell, or gone meanwhile
    }
    entries->push_back(InfoOf(std::move(*name), st));
  }
  ::closedir(dir);
  std::sort(
      entries->begin(), entries->end(),
      [](const FileInfo& a, const FileInfo& b) {
        return std::lexicographical_compare(
            a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
            [](char16_t x, char16_t y) { return FoldCase(x) < FoldCase(y); });
      });
  return Status::kOk;
}

Status HostDevice::FreeSpace(const DevicePath&, uint64_t* free_bytes) {
  if (options_.free_bytes) {
    *free_bytes = *options_.free_bytes;
    return Status::kOk;
  }
  struct statvfs vfs;
  if (::fstatvfs(root_fd_, &vfs) != 0) return Status::kIoError;
  *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return Status::kOk;
}

Status HostDevice::HostPathOf(const DevicePath& path, std::string* host_path) {
  // Each component as stored, so that letter case and links are settled
  // by the walk, not by the host.
  std::string joined = root_;
  DevicePath prefix;
  for (const auto& part : path.parts) {
    prefix.parts.push_back(part);
    Located loc;
    if (Status s = Locate(prefix, &loc); s != Status::kOk) return s;
    if (!loc.exists) {
      return prefix.parts.size() == path.parts.size() ? Status::kNotFound
                                                      : Status::kPathNotFound;
    }
    if (S_ISLNK(loc.st.st_mode)) return Status::kAccessDenied;
    joined += "/" + loc.name;
  }
  *host_path = joined;
  return Status::kOk;
}

}  // namespace device
