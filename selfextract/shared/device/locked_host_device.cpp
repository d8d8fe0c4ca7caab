// The fallback way of keeping a device in a host folder: every lookup walks
// from a descriptor of the root, one component at a time, with O_NOFOLLOW;
// each folder's names are trusted while its times are those they were read
// at (name_index.h). Sharing is kept in open-file-description locks on
// bytes far past any real data, one byte per fact ("open", "reads",
// "writes", "denies reading", "denies writing", "runs"), so it holds across
// processes and ends with the last descriptor; an flock() on the file
// serialises check-and-take.
#include "device/locked_host_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "device/host_file.h"
#include "device/name_index.h"
#include "device/utf.h"

namespace device {

namespace {

constexpr off_t kLockBase = off_t{1} << 62;
// In this order the usual opens hold neighbouring slots, taken in one call:
// writing shared, reading shared or not, reading with writing denied.
enum Slot : int { kWrites, kDeniesRead, kOpen, kReads, kDeniesWrite, kRuns };

constexpr int kSlots = 6;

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

class LockedHostDevice : public HostDevice {
 public:
  LockedHostDevice(std::string root, UniqueFd root_fd, const Options& options)
      : HostDevice(std::move(root)),
        root_fd_(std::move(root_fd)),
        options_(options) {}

  bool IsFallback() const override { return true; }
  // Each folder's times tell its names' change already.
  void HostChanged() override {}
  Status Open(const DevicePath& path, uint32_t access, uint32_t share,
              Disposition disposition, std::unique_ptr<File>* file,
              bool* existed) override;
  Status GetInfo(const DevicePath& path, FileInfo* info) override;
  Status SetAttributes(const DevicePath& path, uint32_t attributes) override;
  Status DeleteFile(const DevicePath& path) override;
  Status CreateDirectory(const DevicePath& path) override;
  Status RemoveDirectory(const DevicePath& path) override;
  Status List(const DevicePath& directory,
              std::vector<FileInfo>* entries) override;
  Status FreeSpace(const DevicePath& path, uint64_t* free_bytes) override;
  Status HostPathOf(const DevicePath& path, std::string* host_path) override;

 private:
  struct Located {
    UniqueFd owned;    // the folder that holds the last component, unless
    int dir = -1;      // that is the root
    std::string name;  // its host name, as stored when it exists
    bool exists = false;
    struct stat st {};
  };
  Status Locate(const DevicePath& path, Located* out);
  // Removes the located entry (flags of unlinkat), keeping the index.
  Status Unlink(const Located& loc, int flags);

  UniqueFd root_fd_;
  Options options_;
  NameIndex index_;
};

Status LockedHostDevice::Locate(const DevicePath& path, Located* out) {
  out->dir = root_fd_.get();
  if (path.IsRoot()) {
    out->name.assign(1, '.');
    out->exists = ::fstat(root_fd_.get(), &out->st) == 0;
    return Status::kOk;
  }
  const size_t depth = path.parts.size() - 1;
  // The status of the folder as the walk found it: the name index checks
  // its times with it.
  struct stat dir_st;
  const struct stat* known = nullptr;
  for (size_t i = 0; i < depth; ++i) {
    std::string name;
    struct stat st;
    const Status status =
        FindEntry(index_, out->dir, known, path.parts[i], &name, &st);
    if (status == Status::kInvalidName || status == Status::kNameTooLong) {
      return status;
    }
    if (status != Status::kOk || !S_ISDIR(st.st_mode)) {
      return Status::kPathNotFound;
    }
    UniqueFd next(::openat(out->dir, name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      return (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                 ? Status::kPathNotFound
                 : FromErrno(errno);
    }
    if (::fstat(next.get(), &dir_st) != 0) return Status::kIoError;
    known = &dir_st;
    out->owned = std::move(next);
    out->dir = out->owned.get();
  }
  const Status status = FindEntry(index_, out->dir, known, path.parts.back(),
                                  &out->name, &out->st);
  if (status == Status::kNotFound) {
    out->name = *Utf16ToUtf8(path.parts.back());
    out->exists = false;
  } else if (status == Status::kOk) {
    out->exists = true;
  } else {
    return status;
  }
  return Status::kOk;
}

Status LockedHostDevice::Open(const DevicePath& path, uint32_t access,
                              uint32_t share, Disposition disposition,
                              std::unique_ptr<File>* file, bool* existed) {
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
          loc.dir, loc.name.c_str(),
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
      fd.reset(index_.Add(loc.dir, loc.name, [&] {
        return ::openat(loc.dir, loc.name.c_str(),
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
    HostFile::Options options;
    if (!writes && !(share & kShareWrite)) {
      options.unchanging_size = static_cast<uint64_t>(size_now);
    }
    *file = std::make_unique<HostFile>(std::move(fd), options);
    return Status::kOk;
  }
  return Status::kSharingViolation;
}

Status LockedHostDevice::GetInfo(const DevicePath& path, FileInfo* info) {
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

Status LockedHostDevice::SetAttributes(const DevicePath& path,
                                       uint32_t attributes) {
  if (path.IsRoot()) return Status::kAccessDenied;
  Located loc;
  if (Status s = Locate(path, &loc); s != Status::kOk) return s;
  if (!loc.exists) return Status::kNotFound;
  if (S_ISLNK(loc.st.st_mode)) {
    // A link has nothing to clear, and what it points to is not ours.
    return (attributes & kAttrReadOnly) ? Status::kAccessDenied : Status::kOk;
  }
  // Change the inode that was found, never one a link points to.
  UniqueFd fd(::openat(loc.dir, loc.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return FromErrno(errno);
  return SetModeOf(fd.get(), attributes);
}

Status LockedHostDevice::Unlink(const Located& loc, int flags) {
  return index_.Remove(
             loc.dir, loc.name,
             [&] { return ::unlinkat(loc.dir, loc.name.c_str(), flags); }) == 0
             ? Status::kOk
             : FromErrno(errno);
}

Status LockedHostDevice::DeleteFile(const DevicePath& path) {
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
  UniqueFd fd(::openat(loc.dir, loc.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return FromErrno(errno);
  Guard guard(fd.get());
  if (HeldElsewhere(fd.get(), kRuns)) return Status::kAccessDenied;
  if (HeldElsewhere(fd.get(), kOpen)) return Status::kSharingViolation;
  return Unlink(loc, 0);
}

Status LockedHostDevice::CreateDirectory(const DevicePath& path) {
  if (path.IsRoot()) return Status::kAlreadyExists;
  Located loc;
  if (Status s = Locate(path, &loc); s != Status::kOk) return s;
  if (loc.exists) return Status::kAlreadyExists;
  return index_.Add(
             loc.dir, loc.name,
             [&] { return ::mkdirat(loc.dir, loc.name.c_str(), 0755); }) == 0
             ? Status::kOk
             : FromErrno(errno);
}

Status LockedHostDevice::RemoveDirectory(const DevicePath& path) {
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

Status LockedHostDevice::List(const DevicePath& directory,
                              std::vector<FileInfo>* entries) {
  entries->clear();
  Located loc;
  if (Status s = Locate(directory, &loc); s != Status::kOk) return s;
  if (!loc.exists || !S_ISDIR(loc.st.st_mode)) return Status::kPathNotFound;
  const int fd = ::openat(loc.dir, loc.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  return ListFolder(fd, entries);
}

Status LockedHostDevice::FreeSpace(const DevicePath&, uint64_t* free_bytes) {
  if (options_.free_bytes) {
    *free_bytes = *options_.free_bytes;
    return Status::kOk;
  }
  struct statvfs vfs;
  if (::fstatvfs(root_fd_.get(), &vfs) != 0) return Status::kIoError;
  *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return Status::kOk;
}

Status LockedHostDevice::HostPathOf(const DevicePath& path,
                                    std::string* host_path) {
  // Each component as stored, so that letter case and links are settled
  // by the walk, not by the host.
  std::string joined = root();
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

}  // namespace

std::unique_ptr<HostDevice> MakeLockedHostDevice(
    std::string root, UniqueFd root_fd, const HostDevice::Options& options) {
  return std::make_unique<LockedHostDevice>(std::move(root), std::move(root_fd),
                                            options);
}

}  // namespace device
