// Finds names in host folders without regard to letter case, in constant
// time per lookup: an index of each folder's folded names, trusted only
// while the folder's change and modification times are those it was read
// at. Changes made through the index keep it in step; any other change
// moves the folder's times and makes it read again. Private to HostDevice.
#ifndef SELFEXTRACT_DEVICE_NAME_INDEX_H_
#define SELFEXTRACT_DEVICE_NAME_INDEX_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

#include "device/mutex.h"
#include "device/status.h"

namespace device {

class NameIndex {
 public:
  // How many folders keep an index; the least recently used goes first.
  explicit NameIndex(size_t max_folders = 256) : max_folders_(max_folders) {}

  // Finds `name` in the folder `dir_fd`: exactly, or else in other letter
  // case. On success `host_name` is the name as stored and `st` its
  // status (links not followed). kNotFound when no such name exists.
  // `dir_st`, when given, is the folder's status just taken by the caller,
  // which spares taking it again.
  Status Find(int dir_fd, const std::u16string& name, std::string* host_name,
              struct stat* st, const struct stat* dir_st = nullptr);

  // Makes the entry `host_name` in the folder with `make` (a call that
  // returns -1 and sets errno on failure), unless a name of other letter
  // case exists there: then returns -1 with errno EEXIST. Device programs
  // make and remove names only under the folder's lock, so the folder's
  // times after the change tell whether anyone else changed it.
  int Add(int dir_fd, const std::string& host_name,
          const std::function<int()>& make);
  // Removes the entry `host_name` with `remove` (same convention).
  int Remove(int dir_fd, const std::string& host_name,
             const std::function<int()>& remove);

 private:
  struct Key {
    uint64_t dev;
    uint64_t ino;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<uint64_t>()(k.ino * 31 + k.dev);
    }
  };
  struct Stamp {
    int64_t ctime_ns = 0;
    int64_t mtime_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Folder {
    Stamp stamp;
    // Folded name to the host name; the first of names that fold alike.
    std::unordered_map<std::u16string, std::string> names;
    bool has_alikes = false;  // two host names fold to one key
    std::list<Key>::iterator age;
  };

  static Key KeyOf(const struct stat& st);
  static Stamp StampOf(const struct stat& st);
  // The folder's index when its times are still `stamp`, or null.
  Folder* Trusted(const Key& key, const Stamp& stamp) REQUIRES(mutex_);
  // Reads the folder anew; null when it keeps changing under the read.
  Folder* Read(int dir_fd, const Key& key) REQUIRES(mutex_);
  void Forget(const Key& key) REQUIRES(mutex_);
  int Change(int dir_fd, const std::string& host_name, bool adding,
             const std::function<int()>& change) EXCLUDES(mutex_);

  const size_t max_folders_;
  Mutex mutex_;
  std::unordered_map<Key, Folder, KeyHash> folders_ GUARDED_BY(mutex_);
  std::list<Key> ages_ GUARDED_BY(mutex_);  // most recently used first
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_NAME_INDEX_H_
