// Device paths to the names a host folder stores, without regard to letter
// case: an index of each folder's folded names, keyed by the folder's own
// folded device path, read once and then trusted with no call to the host
// for as long as no program of the device has made or removed a name (the
// device's shared count of such changes tells), kept in step with this
// process's own changes, and read again when the host surprises a call (a
// name that is not there, or is there already). Private to the device
// runtime.
#ifndef SELFEXTRACT_DEVICE_TRUSTED_NAMES_H_
#define SELFEXTRACT_DEVICE_TRUSTED_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

#include "device/mutex.h"

namespace device {

class TrustedNames {
 public:
  struct Name {
    std::string stored;  // the host name, UTF-8
    unsigned char type;  // d_type: DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN
  };
  // Fills `names` (folded name to Name) from the folder; false when the
  // folder cannot be read (errno set).
  using Reader =
      std::function<bool(std::unordered_map<std::u16string, Name>* names)>;

  explicit TrustedNames(size_t max_folders = 256) : max_folders_(max_folders) {}

  // Forgets every index when `changes` (the device's count) is not the one
  // last seen.
  void Sync(uint32_t changes);
  // Counts this process's own change: `before` is the count the device had
  // just before it. Anyone else's change since the last look shows as a
  // gap, and then nothing known is trusted.
  void OwnChange(uint32_t before);

  // Finds `folded_name` in the folder `folder` (its folded device path, ""
  // for the root), reading the folder with `read` when it is not known.
  // 1 found (`*out` set), 0 absent, -1 the folder cannot be read (errno).
  int Find(const std::u16string& folder, const std::u16string& folded_name,
           const Reader& read, Name* out);

  // This process made or removed a name (its index, if known, follows).
  void Added(const std::u16string& folder, const std::u16string& folded_name,
             Name name);
  // `was_folder`: what was known below it goes too.
  void Removed(const std::u16string& folder, const std::u16string& folded_name,
               bool was_folder);
  // Forgets what is known; the next lookups read the folders again.
  void Clear();

 private:
  struct Folder {
    std::unordered_map<std::u16string, Name> names;
    std::list<std::u16string>::iterator age;
  };

  const size_t max_folders_;
  Mutex mutex_;
  bool synced_ GUARDED_BY(mutex_) = false;
  uint32_t seen_ GUARDED_BY(mutex_) = 0;
  std::unordered_map<std::u16string, Folder> folders_ GUARDED_BY(mutex_);
  // Most recently used first.
  std::list<std::u16string> ages_ GUARDED_BY(mutex_);
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_TRUSTED_NAMES_H_
