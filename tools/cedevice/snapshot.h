// What the device's file system held, to tell the files a run added,
// changed and removed. Files are told apart by their metadata (size,
// times, identity), so a run costs what it changes, not what the device
// holds.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_SNAPSHOT_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cedevice {

struct FileState {
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;  // status change time
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileState&) const = default;
};

// Device path ("\a\b.txt") to state, for every regular file.
using Snapshot = std::map<std::string, FileState>;

Snapshot TakeSnapshot(const std::string& root);

struct Change {
  char kind;  // '+' added, '~' changed, '-' removed
  std::string path;
  uint64_t size;
};
// A file whose metadata moved is changed, also when it was written again
// with the same bytes.
std::vector<Change> Compare(const Snapshot& before, const Snapshot& after);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_SNAPSHOT_H_
