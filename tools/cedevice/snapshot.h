// What the device's file system held, to tell the files a run added,
// changed and removed.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_SNAPSHOT_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cedevice {

struct FileState {
  uint64_t size = 0;
  std::string digest;  // of the contents
};

// Device path ("\a\b.txt") to state, for every regular file.
using Snapshot = std::map<std::string, FileState>;

Snapshot TakeSnapshot(const std::string& root);

struct Change {
  char kind;  // '+' added, '~' changed, '-' removed
  std::string path;
  uint64_t size;
};
std::vector<Change> Compare(const Snapshot& before, const Snapshot& after);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_SNAPSHOT_H_
