// How two packages differ in what they install: entries added, removed,
// changed and renamed (names compared as the device compares them), the
// order of installation, the delete lists and the root text. The stub is
// compared too, but a different stub does not count as a difference.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_DIFF_H_
#define SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_DIFF_H_

#include <cstdint>
#include <string>
#include <vector>

namespace sfxpack {

struct PackedFile {
  std::u16string name;
  int64_t size = 0;
  std::u16string md5;
};

// A package as far as its installation goes.
struct PackageContents {
  std::u16string root;
  std::vector<std::u16string> deletes;  // in their order
  std::vector<PackedFile> files;        // in the order of installation
  std::string stub_md5;                 // of the bytes before the data
};

struct ChangedFile {
  PackedFile before;
  PackedFile after;
};

struct PackageDiff {
  std::vector<PackedFile> added;
  std::vector<PackedFile> removed;
  std::vector<ChangedFile> changed;  // size or digest
  std::vector<ChangedFile> renamed;  // the same file in other letter case
  // The files both install, each package's order, when the orders differ.
  std::vector<std::u16string> order_before, order_after;
  bool deletes_differ = false;
  bool root_differs = false;
  bool stub_differs = false;  // reported, not counted

  bool Same() const {
    return added.empty() && removed.empty() && changed.empty() &&
           renamed.empty() && order_before.empty() && !deletes_differ &&
           !root_differs;
  }
};

PackageDiff DiffPackages(const PackageContents& before,
                         const PackageContents& after);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_DIFF_H_
