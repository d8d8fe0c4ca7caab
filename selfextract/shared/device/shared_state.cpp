// SharedState over a file mapped from /dev/shm.
#include "device/shared_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "device/device.h"

namespace device {

namespace {

constexpr char kFolder[] = "/dev/shm";
constexpr uint32_t kMagic = 0x58465353;  // "SSFX"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHolders = 8192;
// Asked again after this much, or when this close to nothing.
constexpr int64_t kRecheckBlocks = (32 << 20) / 4096;

constexpr char kPrefix[] = "selfextract-device-";

std::string PathOf(const struct stat& root) {
  char name[96];
  std::snprintf(name, sizeof name, "%s/%s%llx-%llx", kFolder, kPrefix,
                static_cast<unsigned long long>(root.st_dev),
                static_cast<unsigned long long>(root.st_ino));
  return name;
}

// When the process began, in clock ticks since boot: with the pid, it
// tells a program from a later one that got its pid.
uint64_t StartTimeOf(int pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  // After the command's ")": the state is field 3, the start time 22.
  const char* p = std::strrchr(text, ')');
  if (p == nullptr) return 0;
  int field = 2;
  for (++p; *p && field < 22; ++p) {
    if (*p == ' ') {
      ++field;
      if (field == 3 && p[1] == 'Z') return 0;  // ended, not yet reaped
    }
  }
  return std::strtoull(p, nullptr, 10);
}

// This process, as the holders record it: asked once (glibc no longer
// keeps the pid), and again in a forked child. The start time's low 32
// bits tell programs apart well enough, and need no 64-bit atomics.
std::atomic<int> g_pid{0};
std::atomic<uint32_t> g_start{0};

void ForgetInChild() {
  g_pid.store(0);
  g_start.store(0);
}

int MyPid() {
  int pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const int registered =
        pthread_atfork(nullptr, nullptr, ForgetInChild);
    (void)registered;
    pid = static_cast<int>(::getpid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

uint32_t MyStartTime() {
  uint32_t start = g_start.load(std::memory_order_relaxed);
  if (start == 0) {
    start = static_cast<uint32_t>(StartTimeOf(MyPid())) | 1u;
    g_start.store(start, std::memory_order_relaxed);
  }
  return start;
}

}  // namespace

struct SharedState::Shared {
  uint32_t magic;
  uint32_t version;
  pthread_mutex_t mutex;
  std::atomic<uint32_t> names;
  std::atomic<uint32_t> blocks;  // used by the device's programs, mod 2^32
  // Under the mutex:
  uint64_t base_free;    // the volume's free bytes when last asked
  uint32_t base_blocks;  // `blocks` then
  uint32_t asked;        // base_free holds an answer
  uint32_t high;         // holders in use lie below this
  struct Holder {
    uint64_t key;
    uint32_t start_time;  // low bits, never 0
    int32_t pid;          // 0: free
    uint16_t access;
    uint16_t share;
  } holders[kHolders];
};

namespace {

// Two bytes of the state file carry locks (open-file-description locks,
// which the kernel drops with the program): byte 0 is taken alone while
// a program makes the state or removes it, byte 1 is shared by every
// program attached, so the last one can tell it is the last.
enum Byte : off_t { kMaking = 0, kAttached = 1 };

bool LockByte(int fd, Byte byte, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Removes the state files that no program holds: programs end without
// their destructors (and crash), so the last one of a device may leave its
// file behind. Once per process.
void SweepUnheld(const std::string& keep) {
  static std::atomic<bool> swept{false};
  if (swept.exchange(true)) return;
  DIR* dir = ::opendir(kFolder);
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) != 0) {
      continue;
    }
    const std::string path = std::string(kFolder) + "/" + entry->d_name;
    if (path == keep) continue;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat mine, named;
    if (LockByte(fd, kMaking, F_WRLCK, false) &&
        LockByte(fd, kAttached, F_WRLCK, false) && ::fstat(fd, &mine) == 0 &&
        ::stat(path.c_str(), &named) == 0 && named.st_ino == mine.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// Whether the kernel walks this thread's list of robust mutexes when it
// ends. qemu-user answers ENOSYS, while glibc takes robust mutexes for
// granted: one that a program died holding would stay held for ever.
bool RobustListsWork() {
  void* head = nullptr;
  size_t length = 0;
  return ::syscall(SYS_get_robust_list, 0, &head, &length) == 0;
}

}  // namespace

std::unique_ptr<SharedState> SharedState::Attach(int root_fd,
                                                 std::string* why) {
  if (!RobustListsWork()) {
    *why = "the kernel here keeps no robust mutexes";
    return nullptr;
  }
  struct stat root;
  if (::fstat(root_fd, &root) != 0) {
    *why = std::strerror(errno);
    return nullptr;
  }
  const std::string path = PathOf(root);
  SweepUnheld(path);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      *why = path + ": " + std::strerror(errno);
      return nullptr;
    }
    // Every user of the device shares it, whatever the umask said.
    (void)::fchmod(fd, 0666);
    auto fail = [&](const std::string& reason) {
      *why = path + ": " + reason;
      ::close(fd);
      return nullptr;
    };
    if (!LockByte(fd, kMaking, F_WRLCK, true)) {
      return fail(std::strerror(errno));
    }
    // The last program of a device removes the file: one that opened it
    // just before has a file nobody else will find.
    struct stat mine, named;
    if (::fstat(fd, &mine) != 0) return fail(std::strerror(errno));
    if (::stat(path.c_str(), &named) != 0 || named.st_ino != mine.st_ino) {
      ::close(fd);
      continue;
    }
    const bool fresh = mine.st_size == 0;
    if (fresh && ::ftruncate(fd, sizeof(Shared)) != 0) {
      return fail(std::strerror(errno));
    }
    if (!fresh && static_cast<size_t>(mine.st_size) != sizeof(Shared)) {
      return fail("another version's state");
    }
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                          MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) return fail(std::strerror(errno));
    auto* shared = static_cast<Shared*>(memory);
    if (fresh) {
      // The file starts zeroed: placement makes the atomics its own.
      new (shared) Shared{};
      pthread_mutexattr_t attributes;
      pthread_mutexattr_init(&attributes);
      pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
      pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
      const int made = pthread_mutex_init(&shared->mutex, &attributes);
      pthread_mutexattr_destroy(&attributes);
      if (made != 0) {
        ::munmap(memory, sizeof(Shared));
        ::unlink(path.c_str());
        return fail(std::string("no robust mutex here: ") +
                    std::strerror(made));
      }
      shared->version = kVersion;
      shared->magic = kMagic;
    } else if (shared->magic != kMagic || shared->version != kVersion) {
      ::munmap(memory, sizeof(Shared));
      return fail("another version's state");
    }
    if (!LockByte(fd, kAttached, F_RDLCK, true)) {
      ::munmap(memory, sizeof(Shared));
      return fail(std::strerror(errno));
    }
    LockByte(fd, kMaking, F_UNLCK, false);
    MyStartTime();
    return std::unique_ptr<SharedState>(new SharedState(path, fd, shared));
  }
  *why = path + ": removed as often as it was opened";
  return nullptr;
}

SharedState::~SharedState() {
  ::munmap(shared_, sizeof(Shared));
  // Nobody else attached: the file goes, while no program can be making
  // or attaching it.
  if (LockByte(fd_, kMaking, F_WRLCK, true) &&
      LockByte(fd_, kAttached, F_WRLCK, false)) {
    struct stat mine, named;
    if (::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &named) == 0 &&
        named.st_ino == mine.st_ino && named.st_dev == mine.st_dev) {
      ::unlink(path_.c_str());
    }
  }
  ::close(fd_);
}

// The analysis cannot see into pthread's mutex; the annotations in the
// header carry the contract.
SharedState::Lock::Lock(SharedState& state) NO_THREAD_SAFETY_ANALYSIS
    : state_(state) {
  const int result = pthread_mutex_lock(&state_.shared_->mutex);
  if (result == EOWNERDEAD) {
    // A program died holding it, maybe halfway through a change: every
    // program reads its names again, and its holders go.
    state_.shared_->names.fetch_add(1);
    state_.ForgetTheDead();
    pthread_mutex_consistent(&state_.shared_->mutex);
  }
}

SharedState::Lock::~Lock() NO_THREAD_SAFETY_ANALYSIS {
  pthread_mutex_unlock(&state_.shared_->mutex);
}

bool SharedState::ForgetTheDead() {
  bool any = false;
  const int me = MyPid();
  for (uint32_t i = 0; i < shared_->high; ++i) {
    auto& h = shared_->holders[i];
    if (h.pid == 0 || h.pid == me) continue;
    // Ended, even if not reaped yet (a zombie has no start time here), or
    // its pid now another program's.
    const uint64_t start = StartTimeOf(h.pid);
    const bool alive = (::kill(h.pid, 0) == 0 || errno == EPERM) &&
                       start != 0 &&
                       (static_cast<uint32_t>(start) | 1u) == h.start_time;
    if (!alive) {
      const int dead = h.pid;
      for (uint32_t k = i; k < shared_->high; ++k) {
        if (shared_->holders[k].pid == dead) shared_->holders[k].pid = 0;
      }
      any = true;
    }
  }
  while (shared_->high > 0 && shared_->holders[shared_->high - 1].pid == 0) {
    --shared_->high;
  }
  return any;
}

Status SharedState::CanOpen(uint64_t key, uint32_t access, uint32_t share) {
  for (int pass = 0; pass < 2; ++pass) {
    bool conflict = false;
    for (uint32_t i = 0; i < shared_->high && !conflict; ++i) {
      const auto& h = shared_->holders[i];
      if (h.pid == 0 || h.key != key) continue;
      conflict = ((access & kAccessRead) && !(h.share & kShareRead)) ||
                 ((access & kAccessWrite) && !(h.share & kShareWrite)) ||
                 (!(share & kShareRead) && (h.access & kAccessRead)) ||
                 (!(share & kShareWrite) && (h.access & kAccessWrite));
    }
    if (!conflict) return Status::kOk;
    // A holder that ended without closing (a crash, a kill) holds nothing.
    if (pass > 0 || !ForgetTheDead()) break;
  }
  return Status::kSharingViolation;
}

uint32_t SharedState::Hold(uint64_t key, uint32_t access, uint32_t share) {
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < kHolders; ++i) {
      auto& h = shared_->holders[i];
      if (h.pid != 0) continue;
      h.key = key;
      h.start_time = MyStartTime();
      h.access = static_cast<uint16_t>(access);
      h.share = static_cast<uint16_t>(share);
      h.pid = MyPid();
      if (i >= shared_->high) shared_->high = i + 1;
      return i + 1;
    }
    if (!ForgetTheDead()) break;
  }
  return 0;
}

void SharedState::Release(uint32_t holder) {
  if (holder == 0 || holder > kHolders) return;
  Lock lock(*this);
  shared_->holders[holder - 1].pid = 0;
  while (shared_->high > 0 && shared_->holders[shared_->high - 1].pid == 0) {
    --shared_->high;
  }
}

Status SharedState::CanDelete(uint64_t key) {
  for (int pass = 0; pass < 2; ++pass) {
    bool runs = false, open = false;
    for (uint32_t i = 0; i < shared_->high; ++i) {
      const auto& h = shared_->holders[i];
      if (h.pid == 0 || h.key != key) continue;
      open = true;
      runs |= (h.access & kAccessExecute) != 0;
    }
    if (!open) return Status::kOk;
    if (pass == 0 && ForgetTheDead()) continue;
    return runs ? Status::kAccessDenied : Status::kSharingViolation;
  }
  return Status::kOk;
}

uint32_t SharedState::NameChanges() const {
  return shared_->names.load(std::memory_order_acquire);
}

uint32_t SharedState::NameChanged() {
  return shared_->names.fetch_add(1, std::memory_order_acq_rel);
}

void SharedState::UseBlocks(int32_t blocks) {
  shared_->blocks.fetch_add(static_cast<uint32_t>(blocks),
                            std::memory_order_relaxed);
}

Status SharedState::FreeBytes(int root_fd, uint64_t* free_bytes) {
  Lock lock(*this);
  const auto used = static_cast<int32_t>(
      shared_->blocks.load(std::memory_order_relaxed) - shared_->base_blocks);
  const int64_t used_bytes = int64_t{used} * static_cast<int64_t>(kBlock);
  const bool stale = !shared_->asked || used > kRecheckBlocks ||
                     used < -kRecheckBlocks ||
                     static_cast<int64_t>(shared_->base_free) - used_bytes <
                         kRecheckBlocks * static_cast<int64_t>(kBlock);
  if (stale) {
    struct statvfs vfs;
    if (::fstatvfs(root_fd, &vfs) != 0) return Status::kIoError;
    shared_->base_free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    shared_->base_blocks = shared_->blocks.load(std::memory_order_relaxed);
    shared_->asked = 1;
    *free_bytes = shared_->base_free;
    return Status::kOk;
  }
  const int64_t left = static_cast<int64_t>(shared_->base_free) - used_bytes;
  *free_bytes = left > 0 ? static_cast<uint64_t>(left) : 0;
  return Status::kOk;
}

uint64_t SharingKey(const std::u16string& folded_path) {
  // FNV-1a over the UTF-16 units: the table needs a key per file, not a
  // name; 64 bits keep two files' keys apart.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char16_t c : folded_path) {
    hash ^= static_cast<uint64_t>(c);
    hash *= 0x100000001b3ull;
  }
  return hash == 0 ? 1 : hash;
}

}  // namespace device
