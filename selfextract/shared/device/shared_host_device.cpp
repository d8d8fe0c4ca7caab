// The usual way of keeping a device in a host folder. A device path becomes
// the names the host stores, from the trusted index (trusted_names.h); the
// kernel resolves them in one call that cannot leave the folder
// (resolver.h); what the device's programs must agree on lives in their
// shared state (shared_state.h): who holds which file open, how often names
// changed, how much of the free space their writes used. A call that the
// host surprises (a stored name gone, a folder become a link, a new name
// already there) forgets the index and looks again.
#include "device/shared_host_device.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "device/host_file.h"
#include "device/resolver.h"
#include "device/trusted_names.h"
#include "device/utf.h"

namespace device {

namespace {

std::u16string Folded(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

// What the host did behind the index's back: the names are read again.
bool Surprise(int err) {
  return err == ENOENT || err == ENOTDIR || err == ELOOP || err == EXDEV ||
         err == EAGAIN;
}

constexpr int kAttempts = 3;

class SharedHostDevice : public HostDevice {
 public:
  SharedHostDevice(std::string root, UniqueFd root_fd, const Options& options,
                   std::unique_ptr<SharedState> state)
      : HostDevice(std::move(root)),
        root_fd_(std::move(root_fd)),
        options_(options),
        state_(std::move(state)),
        resolver_(root_fd_.get(), false) {}

  bool IsFallback() const override { return false; }
  void HostChanged() override { state_->NameChanged(); }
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
  // Where a device path lies on the host, in the names it is stored under.
  struct Found {
    std::string relative;        // "a/b/c", as stored; "" the root
    std::string parent;          // the folder's, as stored; "" the root
    std::string name;            // the last, as stored (as asked when absent)
    std::u16string folder;       // the folder's device path, folded
    std::u16string folded_name;  // the last, folded
    bool exists = false;
    unsigned char type = DT_DIR;
    bool stale = false;        // the index did not match the host: look again
    bool link_on_way = false;  // a folder on the way is a link
  };
  // kPathNotFound when a folder on the way is missing or no folder; the
  // last component may be missing.
  Status Find(const DevicePath& path, Found* out);
  bool ReadFolder(const std::string& relative,
                  std::unordered_map<std::u16string, TrustedNames::Name>* out);
  // The folder that holds the last component, opened for *at calls (the
  // root's own descriptor for the root); -1 with errno.
  int OpenParent(const Found& found, UniqueFd* owned);
  // This process made or removed a name; the state's lock is held.
  void OwnNameChange() { names_.OwnChange(state_->NameChanged()); }
  // A failure of the host call that the index led to: true when it is
  // worth looking again (the index is forgotten).
  bool Again(int err, int attempt) {
    if (!Surprise(err) || attempt + 1 >= kAttempts) return false;
    names_.Clear();
    return true;
  }

  static uint64_t KeyOf(const DevicePath& path) {
    return SharingKey(Folded(path.Text()));
  }

  UniqueFd root_fd_;
  Options options_;
  std::unique_ptr<SharedState> state_;
  Resolver resolver_;
  TrustedNames names_;
};

bool SharedHostDevice::ReadFolder(
    const std::string& relative,
    std::unordered_map<std::u16string, TrustedNames::Name>* out) {
  const int fd = resolver_.Open(relative, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    auto name = Utf8ToUtf16(entry->d_name);
    if (!name) continue;  // a host name the device cannot spell
    // Of two names that fold alike (made by the host), the first stands.
    out->emplace(Folded(*name),
                 TrustedNames::Name{entry->d_name, entry->d_type});
  }
  ::closedir(dir);
  return true;
}

Status SharedHostDevice::Find(const DevicePath& path, Found* out) {
  *out = Found();
  names_.Sync(state_->NameChanges());
  if (path.IsRoot()) {
    out->exists = true;
    return Status::kOk;
  }
  std::u16string folder, folded;
  for (size_t i = 0; i < path.parts.size(); ++i) {
    const bool last = i + 1 == path.parts.size();
    folded = path.parts[i];
    for (char16_t& c : folded) c = FoldCase(c);
    // The folder is read only when the index does not know it.
    const size_t here = out->relative.size();
    TrustedNames::Name name;
    const int found = names_.Find(
        folder, folded,
        [&](std::unordered_map<std::u16string, TrustedNames::Name>* names) {
          return ReadFolder(out->relative.substr(0, here), names);
        },
        &name);
    if (found < 0) {
      if (Surprise(errno)) {
        out->stale = true;
        return Status::kPathNotFound;
      }
      return FromErrno(errno);
    }
    if (last) {
      out->parent = out->relative;
      out->folder = std::move(folder);
      out->folded_name = std::move(folded);
      out->exists = found == 1;
      if (out->exists) {
        out->name = std::move(name.stored);
        out->type = name.type;
      } else {
        auto asked = Utf16ToUtf8(path.parts[i]);
        if (!asked) return Status::kInvalidName;
        out->name = std::move(*asked);
      }
      if (!out->relative.empty()) out->relative += '/';
      out->relative += out->name;
      return Status::kOk;
    }
    if (found == 0) return Status::kPathNotFound;
    if (name.type == DT_LNK) {
      out->link_on_way = true;
      return Status::kPathNotFound;
    }
    // DT_UNKNOWN: a file system that does not say; the kernel will.
    if (name.type != DT_DIR && name.type != DT_UNKNOWN) {
      return Status::kPathNotFound;
    }
    if (!out->relative.empty()) out->relative += '/';
    out->relative += name.stored;
    if (!folder.empty()) folder += u'\\';
    folder += folded;
  }
  return Status::kOk;
}

int SharedHostDevice::OpenParent(const Found& found, UniqueFd* owned) {
  if (found.parent.empty()) return root_fd_.get();
  owned->reset(resolver_.Open(found.parent, O_PATH | O_DIRECTORY));
  return owned->get();
}

Status SharedHostDevice::Open(const DevicePath& path, uint32_t access,
                              uint32_t share, Disposition disposition,
                              std::unique_ptr<File>* file, bool* existed) {
  file->reset();
  *existed = false;
  if (path.IsRoot()) return Status::kAccessDenied;
  const bool truncate = disposition == Disposition::kCreateAlways ||
                        disposition == Disposition::kTruncateExisting;
  const bool writes = (access & kAccessWrite) || truncate;
  const uint64_t key = KeyOf(path);
  // Held through the host calls, so that no program of the device deletes
  // the file or makes its name in other letter case meanwhile.
  SharedState::Lock lock(*state_);
  bool looked_again = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Found f;
    const Status found = Find(path, &f);
    if (f.stale && Again(ENOENT, attempt)) continue;
    if (found != Status::kOk) return found;
    if (Status s = state_->CanOpen(key, access, share); s != Status::kOk) {
      return s;
    }
    HostFile::Options options;
    UniqueFd fd;
    if (f.exists) {
      if (f.type == DT_DIR || f.type == DT_LNK) return Status::kAccessDenied;
      if (path.trailing_separator) return Status::kInvalidName;
      if (disposition == Disposition::kCreateNew) return Status::kFileExists;
      fd.reset(resolver_.Open(f.relative,
                              (writes ? O_RDWR : O_RDONLY) | O_NONBLOCK));
      if (!fd.valid()) {
        if (Again(errno, attempt)) continue;
        return FromErrno(errno);
      }
      // Nobody can write it while this handle is open: its size stays.
      options.unchanging = !writes && !(share & kShareWrite);
      if (writes || f.type != DT_REG) {
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return Status::kIoError;
        if (!S_ISREG(st.st_mode)) return Status::kAccessDenied;
        if (writes && IsReadOnly(st)) return Status::kAccessDenied;
        const auto size = static_cast<uint64_t>(st.st_size);
        if (options.unchanging) options.unchanging_size = size;
        if (writes) options.size_at_open = size;
        if (truncate && size > 0) {
          if (::ftruncate(fd.get(), 0) != 0) return FromErrno(errno);
          state_->UseBlocks(-static_cast<int32_t>(BlocksOf(size)));
          options.size_at_open = 0;
        }
      }
    } else {
      if (disposition == Disposition::kOpenExisting ||
          disposition == Disposition::kTruncateExisting) {
        // The host may have made the name since the index was read.
        if (!looked_again) {
          looked_again = true;
          names_.Clear();
          --attempt;
          continue;
        }
        return Status::kNotFound;
      }
      if (path.trailing_separator) return Status::kInvalidName;
      fd.reset(resolver_.Open(f.relative,
                              O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, 0644));
      if (!fd.valid()) {
        if (Again(errno == EEXIST ? ENOENT : errno, attempt)) continue;
        return FromErrno(errno);
      }
      OwnNameChange();
      names_.Added(f.folder, f.folded_name, {f.name, DT_REG});
      options.size_at_open = 0;
    }
    options.state = state_.get();
    options.holder = state_->Hold(key, access, share);
    if (options.holder == 0) return Status::kIoError;
    *existed = f.exists;
    *file = std::make_unique<HostFile>(std::move(fd), options);
    return Status::kOk;
  }
  return Status::kSharingViolation;
}

Status SharedHostDevice::GetInfo(const DevicePath& path, FileInfo* info) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Found f;
    const Status found = Find(path, &f);
    if (f.stale && Again(ENOENT, attempt)) continue;
    if (found != Status::kOk) return found;
    if (!f.exists) return Status::kNotFound;
    struct stat st;
    int result;
    if (path.IsRoot()) {
      result = ::fstat(root_fd_.get(), &st);
    } else {
      UniqueFd owned;
      const int dir = OpenParent(f, &owned);
      result = dir < 0
                   ? -1
                   : ::fstatat(dir, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    }
    if (result != 0) {
      if (Again(errno, attempt)) continue;
      return errno == ENOENT ? Status::kNotFound : FromErrno(errno);
    }
    if (path.trailing_separator && !S_ISDIR(st.st_mode)) {
      return Status::kInvalidName;
    }
    *info = InfoOf(path.IsRoot() ? std::u16string() : *Utf8ToUtf16(f.name), st);
    return Status::kOk;
  }
  return Status::kNotFound;
}

Status SharedHostDevice::SetAttributes(const DevicePath& path,
                                       uint32_t attributes) {
  if (path.IsRoot()) return Status::kAccessDenied;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Found f;
    const Status found = Find(path, &f);
    if (f.stale && Again(ENOENT, attempt)) continue;
    if (found != Status::kOk) return found;
    if (!f.exists) return Status::kNotFound;
    if (f.type == DT_LNK) {
      // A link has nothing to clear, and what it points to is not ours.
      return (attributes & kAttrReadOnly) ? Status::kAccessDenied : Status::kOk;
    }
    // The inode that was found, never one a link points to.
    UniqueFd fd(resolver_.Open(f.relative, O_RDONLY | O_NONBLOCK));
    if (!fd.valid()) {
      if (Again(errno, attempt)) continue;
      return FromErrno(errno);
    }
    return SetModeOf(fd.get(), attributes);
  }
  return Status::kNotFound;
}

Status SharedHostDevice::DeleteFile(const DevicePath& path) {
  if (path.IsRoot()) return Status::kAccessDenied;
  const uint64_t key = KeyOf(path);
  SharedState::Lock lock(*state_);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Found f;
    const Status found = Find(path, &f);
    if (f.stale && Again(ENOENT, attempt)) continue;
    if (found != Status::kOk) return found;
    if (!f.exists) return Status::kNotFound;
    if (f.type == DT_DIR) return Status::kAccessDenied;
    if (path.trailing_separator) return Status::kInvalidName;
    UniqueFd owned;
    const int dir = OpenParent(f, &owned);
    struct stat st;
    if (dir < 0 ||
        ::fstatat(dir, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (Again(errno, attempt)) continue;
      return errno == ENOENT ? Status::kNotFound : FromErrno(errno);
    }
    if (S_ISDIR(st.st_mode)) return Status::kAccessDenied;
    // A link goes itself; what it points to is not the device's.
    if (!S_ISLNK(st.st_mode)) {
      if (IsReadOnly(st)) return Status::kAccessDenied;
      if (Status s = state_->CanDelete(key); s != Status::kOk) return s;
    }
    if (::unlinkat(dir, f.name.c_str(), 0) != 0) {
      if (Again(errno, attempt)) continue;
      return FromErrno(errno);
    }
    OwnNameChange();
    names_.Removed(f.folder, f.folded_name, false);
    if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
      state_->UseBlocks(
          -static_cast<int32_t>(BlocksOf(static_cast<uint64_t>(st.st_size))));
    }
    return Status::kOk;
  }
  return Status::kNotFound;
}

Status SharedHostDevice::CreateDirectory(const DevicePath& path) {
  if (path.IsRoot()) return Status::kAlreadyExists;
  SharedState::Lock lock(*state_);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Found f;
    const Status found = Find(path, &f);
    if (f.stale && Again(ENOENT, attempt)) continue;
    if (found != Status::kOk) return found;
    if (f.exists) return Status::kAlreadyExists;
    UniqueFd owned;
    const int dir = OpenParent(f, &owned);
    if (dir < 0 || ::mkdirat(dir, f.name.c_str(), 0755) != 0) {
      if (Again(errno == EEXIST ? ENOENT : errno, attempt)) continue;
      return FromErrno(errno);
    }
    OwnNameChange();
    names_.Added(f.folder, f.folded_name, {f.name, DT_DIR});
    state_->UseBlocks(1);
    return Status::kOk;
  }
  return Status::kAlreadyExists;
}

Status SharedHostDevice::RemoveDirectory(const DevicePath& path) {
  if (path.IsRoot()) return Status::kAccessDenied;
  SharedState::Lock lock(*state_);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Found f;
    const Status found = Find(path, &f);
    if (f.stale && Again(ENOENT, attempt)) continue;
    if (found != Status::kOk) return found;
    if (!f.exists) return Status::kNotFound;
    UniqueFd owned;
    const int dir = OpenParent(f, &owned);
    struct stat st;
    if (dir < 0 ||
        ::fstatat(dir, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (Again(errno, attempt)) continue;
      return errno == ENOENT ? Status::kNotFound : FromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode)) return Status::kNotADirectory;
    if (IsReadOnly(st)) return Status::kAccessDenied;
    if (::unlinkat(dir, f.name.c_str(), AT_REMOVEDIR) != 0) {
      if (errno == ENOTEMPTY || errno == EEXIST) return Status::kDirNotEmpty;
      if (Again(errno, attempt)) continue;
      return FromErrno(errno);
    }
    OwnNameChange();
    names_.Removed(f.folder, f.folded_name, true);
    state_->UseBlocks(-1);
    return Status::kOk;
  }
  return Status::kNotFound;
}

Status SharedHostDevice::List(const DevicePath& directory,
                              std::vector<FileInfo>* entries) {
  entries->clear();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Found f;
    const Status found = Find(directory, &f);
    if (f.stale && Again(ENOENT, attempt)) continue;
    if (found != Status::kOk) return found;
    if (!f.exists || (f.type != DT_DIR && f.type != DT_UNKNOWN)) {
      return Status::kPathNotFound;
    }
    const int fd = resolver_.Open(f.relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
      if (Again(errno, attempt)) continue;
      return errno == ENOTDIR ? Status::kPathNotFound : FromErrno(errno);
    }
    return ListFolder(fd, entries);
  }
  return Status::kPathNotFound;
}

Status SharedHostDevice::FreeSpace(const DevicePath&, uint64_t* free_bytes) {
  if (options_.free_bytes) {
    *free_bytes = *options_.free_bytes;
    return Status::kOk;
  }
  return state_->FreeBytes(root_fd_.get(), free_bytes);
}

Status SharedHostDevice::HostPathOf(const DevicePath& path,
                                    std::string* host_path) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Found f;
    const Status found = Find(path, &f);
    if (f.stale && Again(ENOENT, attempt)) continue;
    // Each component as stored, so that letter case and links are settled
    // by the index, not by the host.
    if (f.link_on_way) return Status::kAccessDenied;
    if (found != Status::kOk) return found;
    if (!f.exists) return Status::kNotFound;
    if (f.type == DT_LNK) return Status::kAccessDenied;
    *host_path = root() + (f.relative.empty() ? "" : "/" + f.relative);
    return Status::kOk;
  }
  return Status::kPathNotFound;
}

}  // namespace

std::unique_ptr<HostDevice> MakeSharedHostDevice(
    std::string root, UniqueFd root_fd, const HostDevice::Options& options,
    std::unique_ptr<SharedState> state) {
  return std::make_unique<SharedHostDevice>(std::move(root), std::move(root_fd),
                                            options, std::move(state));
}

}  // namespace device
