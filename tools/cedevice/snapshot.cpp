// Snapshots of the device folder by metadata: nothing is read but the
// folders and each file's status.
#include "cedevice/snapshot.h"

#include <sys/stat.h>

#include <filesystem>

namespace cedevice {

namespace fs = std::filesystem;

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot snapshot;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    std::string path =
        "\\" + it->path().lexically_relative(root).generic_string();
    for (auto& c : path) {
      if (c == '/') c = '\\';
    }
    snapshot[path] = FileState{
        static_cast<uint64_t>(st.st_size),
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
            st.st_mtim.tv_nsec,
        static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 +
            st.st_ctim.tv_nsec,
        static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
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
