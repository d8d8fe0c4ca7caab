// A device folder as the device sees it, for comparing two devices: every
// file and folder below the folder, keyed by its device path with letter
// case folded as the device folds it, with what a comparison looks at
// (kind, size, contents, the read-only attribute, the stored letter case).
#ifndef SELFEXTRACT_TOOLS_COMMON_DEVICE_TREE_H_
#define SELFEXTRACT_TOOLS_COMMON_DEVICE_TREE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tools {

struct TreeNode {
  enum class Kind { kFile, kFolder, kLink };
  std::string path;  // the device path as stored, "\App\File.txt" (UTF-8)
  Kind kind = Kind::kFile;
  uint64_t size = 0;
  std::string md5;         // of a file's contents, lower-case hex
  bool read_only = false;  // the owner-write bit is clear
};

// Folded device path (UTF-8) to node.
using DeviceTree = std::map<std::string, TreeNode>;

// The device's letter-case folding of a UTF-8 device path.
std::string FoldedPath(const std::string& device_path);

// Reads every file, folder and link below the host folder `root`; a
// folder for which `skip` (given the folded device path) is true is left
// out with everything in it. False with `error` when something cannot be
// read.
bool ReadDeviceTree(const std::string& root, DeviceTree* tree,
                    std::string* error,
                    const std::function<bool(const std::string&)>& skip = {});

struct TreeDifference {
  enum class Kind {
    kOnlyFirst,
    kOnlySecond,
    kKind,  // a file in one, a folder or a link in the other
    kSize,
    kContents,  // same size, other bytes
    kReadOnly,
    kLetterCase  // the same name, stored in other letter case
  };
  Kind kind;
  std::string path;           // as the first tree stores it, or the second's
  std::string first, second;  // the two values that differ, for display
};

// The differences, in the order of the folded paths. Letter case of the
// stored names counts only when `letter_case` is set: the device itself
// does not tell such names apart.
std::vector<TreeDifference> CompareTrees(const DeviceTree& first,
                                         const DeviceTree& second,
                                         bool letter_case = false);

// One line for a difference: "+ \a.txt (only in the second)", ...
std::string Describe(const TreeDifference& difference);

}  // namespace tools

#endif  // SELFEXTRACT_TOOLS_COMMON_DEVICE_TREE_H_
