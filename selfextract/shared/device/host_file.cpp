// Host errors, attributes, open host files and folder listings.
#include "device/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device/shared_state.h"
#include "device/utf.h"

namespace device {

namespace {

// Linux moves at most this much in one read.
constexpr uint32_t kMaxOneRead = 0x7ffff000;

// Read-only comes from the owner's write bit, but links are never marked read-only; with no bit
// set the result is kAttrNormal, so a writable file gives 0x80 and a writable folder 0x10.
uint32_t AttributesOf(const struct stat& st) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    attributes |= kAttrReadOnly;
  }
  return attributes ? attributes : kAttrNormal;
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
      // An interrupted call is retried at the same position.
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

}  // namespace

// ELOOP and EISDIR become access denied, as the device refuses links and folders that way; any
// error not listed becomes kIoError.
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

// Unlike AttributesOf, this checks the owner's write bit whatever the file type.
bool IsReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

FileInfo InfoOf(std::u16string name, const struct stat& st) {
  FileInfo info;
  info.name = std::move(name);
  info.attributes = AttributesOf(st);
  // Folders and links report size 0.
  info.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  // For example, 2 seconds and 5 nanoseconds give 2000000005.
  info.modified_ns =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

// Rounds up: 0 bytes take 0 blocks, 1 byte takes 1, and kBlock + 1 bytes take 2.
int64_t BlocksOf(uint64_t size) {
  return static_cast<int64_t>((size + SharedState::kBlock - 1) /
                              SharedState::kBlock);
}

Status SetModeOf(int fd, uint32_t attributes) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Status::kIoError;
  // Read-only clears every write bit, while writable adds back only the owner's; fchmod runs only
  // when the mode changes.
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (mode != (st.st_mode & 07777) && ::fchmod(fd, mode) != 0) {
    return FromErrno(errno);
  }
  return Status::kOk;
}

Status ListFolder(int fd, std::vector<FileInfo>* entries) {
  entries->clear();
  // `fd` is closed on every path: here when fdopendir fails, otherwise by closedir.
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
  // Names are compared by case-folded UTF-16 units; std::sort is not stable, so names differing
  // only in case come in no fixed order.
  std::sort(
      entries->begin(), entries->end(),
      [](const FileInfo& a, const FileInfo& b) {
        return std::lexicographical_compare(
            a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
            [](char16_t x, char16_t y) { return FoldCase(x) < FoldCase(y); });
      });
  return Status::kOk;
}

HostFile::HostFile(UniqueFd fd, const Options& options)
    : fd_(std::move(fd)),
      unchanging_(options.unchanging || options.unchanging_size),
      size_(options.unchanging_size),
      written_size_(options.size_at_open),
      state_(options.state),
      holder_(options.holder) {}

HostFile::~HostFile() {
  if (state_ != nullptr) state_->Release(holder_);
}

Status HostFile::ReadAt(uint64_t offset, void* buffer, uint32_t count,
                        uint32_t* done) {
  auto* out = static_cast<char*>(buffer);
  // With the end known, reads at or past it return 0 bytes and no host call is made.
  if (size_ && offset >= *size_) {
    *done = 0;  // the read that finds the end, without asking the host
    return Status::kOk;
  }
  // Files others may write, and reads over kSmallRead, go straight to the host; for an unchanging
  // file a short result records the end, e.g. offset 100, count 50, 20 read gives size 120.
  if (!unchanging_ || count > kSmallRead) {
    const Status s = ReadWhole(fd_.get(), offset, out, count, done);
    // A short read of a file nobody writes found its end.
    if (s == Status::kOk && unchanging_ && *done < count &&
        count <= kMaxOneRead) {
      size_ = offset + *done;
    }
    return s;
  }
  const uint64_t window_end = window_start_ + window_.size();
  // The window is used only when it holds the whole request.
  if (offset < window_start_ || offset + count > window_end) {
    // Backwards from the last window, the new one ends with this read.
    uint64_t start = offset;
    if (offset < window_start_) {
      // A read before the window gets a window ending where the read ends, e.g. offset 100000,
      // count 100 starts at 34564; other misses start the window at the offset.
      start = offset + count > kWindow ? offset + count - kWindow : 0;
    }
    window_.resize(kWindow);
    uint32_t got = 0;
    if (Status s = ReadWhole(fd_.get(), start, window_.data(), kWindow, &got);
        s != Status::kOk) {
      // A failed fill empties the window so no later read is served from old bytes.
      window_.clear();
      window_start_ = 0;
      return s;
    }
    window_.resize(got);
    window_start_ = start;
    // A short fill found the end of the file.
    if (got < kWindow) size_ = start + got;
  }
  const uint64_t end = window_start_ + window_.size();
  *done = offset >= end
              ? 0
              : static_cast<uint32_t>(std::min<uint64_t>(count, end - offset));
  if (*done) std::memcpy(out, window_.data() + (offset - window_start_), *done);
  return Status::kOk;
}

Status HostFile::WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                         uint32_t* done) {
  *done = 0;
  const auto* in = static_cast<const char*>(buffer);
  Status status = Status::kOk;
  // The size is asked for once, on the first write; if fstat fails, counting starts from 0.
  if (state_ != nullptr && !written_size_) {
    struct stat st;
    written_size_ =
        ::fstat(fd_.get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  while (*done < count) {
    const ssize_t n = ::pwrite(fd_.get(), in + *done, count - *done,
                               static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any other write error is reported as kIoError.
      status = FromErrno(errno) == Status::kDiskFull ? Status::kDiskFull
                                                     : Status::kIoError;
      break;
    }
    *done += static_cast<uint32_t>(n);
  }
  // The blocks the file grew by, for the device's free space.
  if (state_ != nullptr && *done > 0) {
    const uint64_t end = offset + *done;
    // Only growth past the furthest end so far uses blocks; writes inside the file add none.
    if (end > *written_size_) {
      state_->UseBlocks(
          static_cast<int32_t>(BlocksOf(end) - BlocksOf(*written_size_)));
      written_size_ = end;
    }
  }
  return status;
}

Status HostFile::Size(uint64_t* size) {
  if (size_) {
    *size = *size_;
    return Status::kOk;
  }
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return Status::kIoError;
  *size = static_cast<uint64_t>(st.st_size);
  // Only an unchanging file keeps the answer; others ask the host each time.
  if (unchanging_) size_ = *size;
  return Status::kOk;
}

}  // namespace device
