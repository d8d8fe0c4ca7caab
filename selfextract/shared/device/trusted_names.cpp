// TrustedNames: folder indexes that need no call to the host while the
// device's count of name changes stands still.
#include "device/trusted_names.h"

#include <utility>

namespace device {

// The cache is kept only when the device-wide count equals the last one seen. For example, seen_ 5
// and changes 5 keep every folder, while changes 6 clears them and sets seen_ to 6.
void TrustedNames::Sync(uint32_t changes) {
  MutexLock lock(&mutex_);
  if (synced_ && changes == seen_) return;
  folders_.clear();
  ages_.clear();
  seen_ = changes;
  synced_ = true;
}

// before is the count just ahead of this program's own change. If it equals seen_, no other
// program renamed anything in between, so the cache stays: seen_ 7 and before 7 give seen_ 8. A
// mismatch clears the cache first.
void TrustedNames::OwnChange(uint32_t before) {
  MutexLock lock(&mutex_);
  if (!synced_ || before != seen_) {
    folders_.clear();
    ages_.clear();
  }
  seen_ = before + 1;
  synced_ = true;
}

// Returns -1 when read fails, 0 when the folder lacks the name, and 1 with *out filled. A missed
// folder is read whole and placed at the front of ages_. Least recently used folders are dropped
// past max_folders_.
int TrustedNames::Find(const std::u16string& folder,
                       const std::u16string& folded_name, const Reader& read,
                       Name* out) {
  MutexLock lock(&mutex_);
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    Folder fresh;
    if (!read(&fresh.names)) return -1;
    ages_.push_front(folder);
    fresh.age = ages_.begin();
    it = folders_.emplace(folder, std::move(fresh)).first;
    while (folders_.size() > max_folders_) {
      folders_.erase(ages_.back());
      ages_.pop_back();
    }
  } else {
    // splice moves the entry without invalidating the iterator kept in age.
    ages_.splice(ages_.begin(), ages_, it->second.age);
  }
  auto found = it->second.names.find(folded_name);
  if (found == it->second.names.end()) return 0;
  *out = found->second;
  return 1;
}

void TrustedNames::Added(const std::u16string& folder,
                         const std::u16string& folded_name, Name name) {
  MutexLock lock(&mutex_);
  auto it = folders_.find(folder);
  // Only a cached folder is updated; an uncached one is read whole on its next Find.
  if (it != folders_.end()) {
    it->second.names.insert_or_assign(folded_name, std::move(name));
  }
}

void TrustedNames::Removed(const std::u16string& folder,
                           const std::u16string& folded_name, bool was_folder) {
  MutexLock lock(&mutex_);
  auto it = folders_.find(folder);
  if (it != folders_.end()) it->second.names.erase(folded_name);
  if (!was_folder) return;
  // A folder that went takes what was known below it along.
  const std::u16string below =
      folder.empty() ? folded_name : folder + u"\\" + folded_name;
  for (auto f = folders_.begin(); f != folders_.end();) {
    // The trailing backslash keeps a sibling such as "ab" from matching "a".
    if (f->first == below || f->first.rfind(below + u"\\", 0) == 0) {
      ages_.erase(f->second.age);
      f = folders_.erase(f);
    } else {
      ++f;
    }
  }
}

void TrustedNames::Clear() {
  MutexLock lock(&mutex_);
  folders_.clear();
  ages_.clear();
}

}  // namespace device
