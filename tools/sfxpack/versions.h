// What one version of a package leaves to the next: the files an older
// package installs that a newer one does not (to be deleted), the folders
// a device cannot lose, and the receipt a package leaves on the device.
// Names are compared as the device compares them: letter case ignored.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_VERSIONS_H_
#define SELFEXTRACT_TOOLS_SFXPACK_VERSIONS_H_

#include <string>
#include <string_view>
#include <vector>

namespace sfxpack {

// The device's key for a path: its normalised components with letter case
// folded, joined by "\"; the folded text where the device refuses it.
std::u16string DeviceKey(std::u16string_view path);

// Whether an entry of this name is deleted again once verified.
bool IsTemporaryName(std::u16string_view name);

// The files a package leaves on the device, in the order it installs them
// (`record_names` is record 0 first, which is installed last), temporary
// entries left out.
std::vector<std::u16string> InstalledFiles(
    const std::vector<std::u16string>& record_names);

struct PreviousDeletes {
  std::vector<std::u16string> items;    // to append to the delete list
  std::vector<std::u16string> folders;  // of those, the folders (warned)
  // Of those, files of one older version that another fills as a folder:
  // on a device with that one, the folder goes whole (warned).
  std::vector<std::u16string> file_or_folder;
};

// The delete items that take a device from any of `previous` (each the
// installed files of one older package) to the package that installs
// `names`: every older file the new package does not install, and a folder
// that an older package filled where the new one installs a file of that
// name (its files then go with it). Items already in `given` (the --delete
// items) and repeats are left out; the order is that of `previous`.
PreviousDeletes DeletesForPrevious(
    const std::vector<std::vector<std::u16string>>& previous,
    const std::vector<std::u16string>& names,
    const std::vector<std::u16string>& given);

// Why a delete item (as stored, before the stub trims it) must not be in a
// package: it names the root or a folder the device cannot lose, or it is
// written as a wildcard, which the stub takes literally. "" when it may.
std::string DangerousDeleteReason(std::u16string_view item);

// The receipt of a package that installs `installed`: UTF-8 without a
// byte-order mark, one device path a line, each line ending in CR LF.
std::string ReceiptText(const std::vector<std::u16string>& installed);

// The device paths a receipt names, in its order. False with `error` set
// for text that is not UTF-8 or a line that is not an absolute path.
// Empty lines, a byte-order mark and lines ending in LF alone are taken.
bool ParseReceipt(std::string_view text, std::vector<std::u16string>* paths,
                  std::string* error);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_VERSIONS_H_
