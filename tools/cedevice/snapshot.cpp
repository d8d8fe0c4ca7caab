// Snapshots of the device folder by metadata: nothing is read but the
// folders and each file's status.
#include "cedevice/snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "device/utf.h"

namespace cedevice {

namespace {

// Adds the regular files below the open folder `dir_fd` (which it closes),
// whose device path is `prefix`. Names are looked at relative to their
// folder, and links are neither followed nor entered.
void AddFolder(int dir_fd, const std::string& prefix, Snapshot* snapshot) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    // A host name the device cannot spell is no file of the device's (the
    // device's mark is one).
    struct stat st;
    if (!device::Utf8ToUtf16(entry->d_name) ||
        ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // or gone meanwhile
    }
    std::string path = prefix + "\\" + entry->d_name;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(::dirfd(dir), entry->d_name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) AddFolder(sub, path, snapshot);
    } else if (S_ISREG(st.st_mode)) {
      snapshot->emplace(
          std::move(path),
          FileState{static_cast<uint64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                        st.st_mtim.tv_nsec,
                    static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 +
                        st.st_ctim.tv_nsec,
                    static_cast<uint64_t>(st.st_dev),
                    static_cast<uint64_t>(st.st_ino)});
    }
  }
  ::closedir(dir);
}

}  // namespace

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot snapshot;
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) AddFolder(fd, "", &snapshot);
  return snapshot;
}

std::vector<Change> Compare(const Snapshot& before, const Snapshot& after) {
  std::vector<Change> changes;
  for (const auto& [path, state] : after) {
    auto old = before.find(path);
    if (old == before.end()) {
      changes.push_back({'+', path, state.size});
    } else if (!(old->second == state)) {
      changes.push_back({'~', path, state.size});
    }
  }
  for (const auto& [path, state] : before) {
    if (!after.count(path)) changes.push_back({'-', path, state.size});
  }
  return changes;
}

}  // namespace cedevice
