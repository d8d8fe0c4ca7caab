// PowerCounter over a shared file mapping, and the counting decorator.
#include "device/power_cut.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "device/forwarding_device.h"
#include "device/runner_link.h"
#include "device/utf.h"

namespace device {

// Mapped by every program on the device, so only atomics that are
// lock-free, and so address-free, may live here: 32-bit ones are on every
// target, ARMv5 included (the kernel's helpers do them there), 64-bit ones
// are not. The count stops at its largest value instead of wrapping.
struct PowerCounter::Shared {
  std::atomic<uint32_t> next;  // calls counted, the refused ones included
  uint32_t cut_before;
  std::atomic<uint32_t> cut;
  char what[32];
  char path[1024];
};

namespace {

void* Map(int fd, size_t size) {
  void* memory =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void CopyText(char* to, size_t size, const std::string& text) {
  const size_t n = std::min(size - 1, text.size());
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

}  // namespace

std::unique_ptr<PowerCounter> PowerCounter::Create(const std::string& path,
                                                   uint32_t cut_before,
                                                   std::string* error) {
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, sizeof(Shared)) != 0) {
    *error =
        "cannot make the power counter " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  auto* shared = static_cast<Shared*>(Map(fd, sizeof(Shared)));
  ::close(fd);
  if (!shared) {
    *error = "cannot map the power counter " + path;
    return nullptr;
  }
  // Asked only where the compiler cannot tell: the answer then comes from
  // the atomics library, which clang does not link by itself.
  if constexpr (!std::atomic<uint32_t>::is_always_lock_free) {
    if (!shared->next.is_lock_free()) {
      ::munmap(shared, sizeof(Shared));
      *error = "this machine cannot share a counter between programs";
      return nullptr;
    }
  }
  // The file starts zeroed: placement makes the atomics its own.
  new (shared) Shared{};
  shared->cut_before = cut_before;
  return std::unique_ptr<PowerCounter>(new PowerCounter(shared));
}

std::unique_ptr<PowerCounter> PowerCounter::Open(const std::string& path,
                                                 std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  auto* shared =
      static_cast<Shared*>(fd >= 0 ? Map(fd, sizeof(Shared)) : nullptr);
  if (fd >= 0) ::close(fd);
  if (!shared) {
    *error = "cannot open the power counter " + path;
    return nullptr;
  }
  return std::unique_ptr<PowerCounter>(new PowerCounter(shared));
}

PowerCounter::~PowerCounter() { ::munmap(shared_, sizeof(Shared)); }

PowerCounter::Power PowerCounter::Count(const char* what,
                                        const std::u16string& path) {
  uint32_t n = shared_->next.load(std::memory_order_relaxed);
  do {
    if (n == kMaxCalls)
      return shared_->cut_before == 0 ? Power::kOn : Power::kOff;
  } while (!shared_->next.compare_exchange_weak(n, n + 1));
  ++n;
  if (shared_->cut_before == 0 || n < shared_->cut_before) return Power::kOn;
  if (n > shared_->cut_before) return Power::kOff;
  CopyText(shared_->what, sizeof shared_->what, what);
  CopyText(shared_->path, sizeof shared_->path, Utf16ToUtf8Lossy(path));
  shared_->cut.store(1, std::memory_order_release);
  return Power::kCutHere;
}

uint32_t PowerCounter::calls() const {
  const uint32_t n = shared_->next.load();
  return cut() ? shared_->cut_before - 1 : n;
}

bool PowerCounter::cut() const {
  return shared_->cut.load(std::memory_order_acquire) != 0;
}

uint32_t PowerCounter::cut_before() const { return shared_->cut_before; }

std::string PowerCounter::cut_what() const {
  return cut() ? std::string(shared_->what) : std::string();
}

std::string PowerCounter::cut_path() const {
  return cut() ? std::string(shared_->path) : std::string();
}

namespace {

// Counts a device-changing call. Once the power is gone the program makes
// no further change: the one that met the cut tells the runner, which ends
// every program; each waits for that here.
void GuardCall(PowerCounter& counter, const char* what,
               const std::u16string& path) {
  const PowerCounter::Power power = counter.Count(what, path);
  if (power == PowerCounter::Power::kOn) return;
  if (power == PowerCounter::Power::kCutHere) {
    SendEvent(
        protocol::PowerCut{counter.cut_before(), what, Utf16ToUtf8Lossy(path)});
  }
  if (!HasRunner()) ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

class CountingFile : public ForwardingFile {
 public:
  CountingFile(std::unique_ptr<File> base, PowerCounter* counter,
               std::u16string path)
      : ForwardingFile(std::move(base)),
        counter_(counter),
        path_(std::move(path)) {}

  Status WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                 uint32_t* done) override {
    GuardCall(*counter_, "write", path_);
    return ForwardingFile::WriteAt(offset, buffer, count, done);
  }

 private:
  PowerCounter* counter_;
  std::u16string path_;
};

class CountingDevice : public ForwardingDevice {
 public:
  CountingDevice(Device* base, std::unique_ptr<PowerCounter> counter)
      : ForwardingDevice(base), counter_(std::move(counter)) {}

  Status Open(const DevicePath& path, uint32_t access, uint32_t share,
              Disposition disposition, std::unique_ptr<File>* file,
              bool* existed) override {
    // Opening what exists, as it is, changes nothing.
    if (disposition != Disposition::kOpenExisting) Guard("create", path);
    std::unique_ptr<File> opened;
    const Status s = ForwardingDevice::Open(path, access, share, disposition,
                                            &opened, existed);
    if (s == Status::kOk && (access & kAccessWrite)) {
      *file = std::make_unique<CountingFile>(std::move(opened), counter_.get(),
                                             path.Text());
    } else {
      *file = std::move(opened);
    }
    return s;
  }
  Status SetAttributes(const DevicePath& path, uint32_t attributes) override {
    Guard("set-attributes", path);
    return ForwardingDevice::SetAttributes(path, attributes);
  }
  Status DeleteFile(const DevicePath& path) override {
    Guard("delete", path);
    return ForwardingDevice::DeleteFile(path);
  }
  Status CreateDirectory(const DevicePath& path) override {
    Guard("create-folder", path);
    return ForwardingDevice::CreateDirectory(path);
  }
  Status RemoveDirectory(const DevicePath& path) override {
    Guard("remove-folder", path);
    return ForwardingDevice::RemoveDirectory(path);
  }

 private:
  void Guard(const char* what, const DevicePath& path) {
    GuardCall(*counter_, what, path.Text());
  }

  std::unique_ptr<PowerCounter> counter_;
};

}  // namespace

Device* WithPowerCut(Device* base, std::string* error) {
  const char* path = std::getenv(kPowerCutEnv);
  if (path == nullptr || *path == '\0') return base;
  auto counter = PowerCounter::Open(path, error);
  if (!counter) return nullptr;
  // Lives as long as the program, like the device it wraps.
  static std::unique_ptr<CountingDevice> device;
  device = std::make_unique<CountingDevice>(base, std::move(counter));
  return device.get();
}

}  // namespace device
