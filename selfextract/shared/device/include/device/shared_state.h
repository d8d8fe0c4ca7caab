// What the programs of one device share, kept outside its folder so that
// no listing, snapshot or package ever sees it: the files they hold open
// with their access and share modes, a count of the names they made or
// removed, and the free space their writes have used since it was last
// asked. A file in /dev/shm named after the device folder's identity, found
// by every program and user of the device, mapped by each, and guarded by
// a process-shared robust mutex, so that a program that dies holding it
// costs nothing; each program holds a shared lock on the file while it is
// attached, and the last one gone removes it. Private to the device
// runtime.
#ifndef SELFEXTRACT_DEVICE_SHARED_STATE_H_
#define SELFEXTRACT_DEVICE_SHARED_STATE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "device/mutex.h"
#include "device/status.h"

namespace device {

class CAPABILITY("shared state") SharedState {
 public:
  // The state of the device folder open as `root_fd`, made when it is
  // missing. Null with `why` when it cannot be had: no /dev/shm, or no
  // robust mutexes (qemu-user answers their kernel list with ENOSYS); the
  // device then keeps its rules with locks on the files themselves.
  static std::unique_ptr<SharedState> Attach(int root_fd, std::string* why);
  ~SharedState();
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  // Holds the state's mutex; the calls marked REQUIRES(this) need it.
  class SCOPED_CAPABILITY Lock {
   public:
    explicit Lock(SharedState& state) ACQUIRE(state);
    ~Lock() RELEASE();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    SharedState& state_;
  };

  // Sharing. A file is known by a key of its own (the hash of its device
  // path with letter case folded: the device moves no file, and makes no
  // second name for one).
  //
  // kSharingViolation when a holder elsewhere conflicts with opening the
  // file with `access` and `share` (kAccess*, kShare*).
  Status CanOpen(uint64_t key, uint32_t access, uint32_t share) REQUIRES(this);
  // Records a holder; 0 when the table is full.
  uint32_t Hold(uint64_t key, uint32_t access, uint32_t share) REQUIRES(this);
  // Ends a holder that Hold returned.
  void Release(uint32_t holder) EXCLUDES(this);
  // kAccessDenied for a running program's file, kSharingViolation for one
  // held open, kOk when nobody holds it.
  Status CanDelete(uint64_t key) REQUIRES(this);

  // Names. Counts every name made or removed on the device; atomic, so
  // neither call needs the lock.
  uint32_t NameChanges() const;
  // Counts one change; returns the count before it.
  uint32_t NameChanged();

  // Free space: the host volume's as last asked, less the blocks of 4 KiB
  // that the device's programs have used since (UseBlocks counts them, a
  // negative number when they free some), asked again after 64 MiB or
  // when it comes within 64 MiB of nothing.
  Status FreeBytes(int root_fd, uint64_t* free_bytes) EXCLUDES(this);
  void UseBlocks(int32_t blocks);
  static constexpr uint64_t kBlock = 4096;

 private:
  struct Shared;
  SharedState(std::string path, int fd, Shared* shared)
      : path_(std::move(path)), fd_(fd), shared_(shared) {}
  // Drops the holders of programs that have ended; true when any went.
  bool ForgetTheDead() REQUIRES(this);

  std::string path_;
  int fd_;
  Shared* shared_;
};

// The key of a device path (already folded) for the sharing table.
uint64_t SharingKey(const std::u16string& folded_path);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_SHARED_STATE_H_
