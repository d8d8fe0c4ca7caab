// What entry names and delete items will do on a device although the
// package's bytes are intact: names the device refuses, names that meet in
// one file, delete items that could brick a device or match nothing.
// verify reports them about a package, create about the package it is
// about to write.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_NAME_CHECKS_H_
#define SELFEXTRACT_TOOLS_SFXPACK_NAME_CHECKS_H_

#include <string>
#include <vector>

namespace sfxpack {

struct NameNote {
  int index;   // the entry record; -1: about the delete list
  bool error;  // the installation will fail, not only surprise
  std::string text;
};

// `names` by record index (record 0 first, installed last); `delete_items`
// as stored, in Windows-1252.
std::vector<NameNote> CheckNames(const std::vector<std::u16string>& names,
                                 const std::vector<std::string>& delete_items);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_NAME_CHECKS_H_
