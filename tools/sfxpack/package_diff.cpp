// The comparison of two packages' contents.
#include "sfxpack/package_diff.h"

#include <unordered_map>

#include "sfxpack/versions.h"

namespace sfxpack {

namespace {

// Device key to the file as last installed: a later entry of one name
// replaces the earlier on the device.
std::unordered_map<std::u16string, const PackedFile*> ByKey(
    const std::vector<PackedFile>& files) {
  // When two entries share a device key, the later one's pointer wins, as on the device. The
  // pointers point into `files`, which must outlive the map.
  std::unordered_map<std::u16string, const PackedFile*> map;
  for (const PackedFile& file : files) map[DeviceKey(file.name)] = &file;
  return map;
}

// The keys of `files` that `other` holds too, in `files`' order, each once.
std::vector<std::u16string> CommonOrder(
    const std::vector<PackedFile>& files,
    const std::unordered_map<std::u16string, const PackedFile*>& other,
    std::vector<std::u16string>* names) {
  std::vector<std::u16string> keys;
  std::unordered_map<std::u16string, bool> seen;
  for (const PackedFile& file : files) {
    std::u16string key = DeviceKey(file.name);
    // Only the first entry of a key counts, and `names` gets that entry's own spelling.
    if (!other.count(key) || seen[key]) continue;
    seen[key] = true;
    keys.push_back(std::move(key));
    names->push_back(file.name);
  }
  return keys;
}

}  // namespace

PackageDiff DiffPackages(const PackageContents& before,
                         const PackageContents& after) {
  PackageDiff diff;
  const auto old_files = ByKey(before.files);
  const auto new_files = ByKey(after.files);
  std::unordered_map<std::u16string, bool> reported;
  for (const PackedFile& file : after.files) {
    const std::u16string key = DeviceKey(file.name);
    // Each key is reported once, always with its last-installed file from new_files rather than
    // with this first occurrence.
    if (reported[key]) continue;
    reported[key] = true;
    const PackedFile& now = *new_files.at(key);
    auto it = old_files.find(key);
    if (it == old_files.end()) {
      diff.added.push_back(now);
      continue;
    }
    const PackedFile& was = *it->second;
    if (was.size != now.size || was.md5 != now.md5) {
      diff.changed.push_back({was, now});
    }
    // A file whose spelling and data both differ goes into both changed and renamed.
    if (was.name != now.name) diff.renamed.push_back({was, now});
  }
  reported.clear();
  for (const PackedFile& file : before.files) {
    const std::u16string key = DeviceKey(file.name);
    if (new_files.count(key) || reported[key]) continue;
    reported[key] = true;
    diff.removed.push_back(*old_files.at(key));
  }
  std::vector<std::u16string> names_before, names_after;
  // Compares the key sequences of the files both packages install. The names are kept only when
  // the sequences differ, so empty order vectors mean the same order; A,B before and B,A after
  // fill both.
  if (CommonOrder(before.files, new_files, &names_before) !=
      CommonOrder(after.files, old_files, &names_after)) {
    diff.order_before = std::move(names_before);
    diff.order_after = std::move(names_after);
  }
  // Delete lists compare item by item, so the same items in another order count as different.
  diff.deletes_differ = before.deletes != after.deletes;
  diff.root_differs = before.root != after.root;
  diff.stub_differs = before.stub_md5 != after.stub_md5;
  return diff;
}

}  // namespace sfxpack
