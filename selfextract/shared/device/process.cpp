// The process's current device and its attachment at program start.
#include "device/process.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>

#include "device/clock.h"
#include "device/host_device.h"
#include "device/mutex.h"
#include "device/power_cut.h"
#include "device/runner_link.h"
#include "device/utf.h"

namespace device {

namespace {

// The active device, null until AttachProgram publishes one or a ScopedDevice swaps one in;
// CurrentDevice reads it with acquire ordering, and the stores here use the default, stronger
// ordering.
std::atomic<Device*> g_device{nullptr};
// Never destroyed: threads may still ask while the process ends.
struct Module {
  Mutex lock;
  std::u16string path GUARDED_BY(lock);
};
// Allocated on the first call; a function-local static is initialised once even when several
// threads call at the same time.
Module& TheModule() {
  static auto* module = new Module();
  return *module;
}

void SetModule(std::u16string text) {
  MutexLock hold(&TheModule().lock);
  TheModule().path = std::move(text);
}

// Resolves links so that the device folder and the program's file compare.
std::string RealPath(const char* path) {
  // When realpath fails, the result is an empty string, and AttachProgram treats an empty root as
  // a failure.
  char buffer[PATH_MAX];
  return ::realpath(path, buffer) ? std::string(buffer) : std::string();
}

}  // namespace

Device* CurrentDevice() { return g_device.load(std::memory_order_acquire); }

std::u16string ModulePath() {
  MutexLock hold(&TheModule().lock);
  return TheModule().path;
}

// The device is exchanged in the initialiser and the old module path is copied before the body
// sets the new one; the destructor puts both back, so nested scopes must end in reverse order of
// their making.
ScopedDevice::ScopedDevice(Device* device, std::u16string module_path)
    : previous_device_(g_device.exchange(device)),
      previous_module_(ModulePath()) {
  SetModule(std::move(module_path));
}

ScopedDevice::~ScopedDevice() {
  g_device.store(previous_device_);
  SetModule(std::move(previous_module_));
}

// On success the device is current, the program file is held open, the clock is set and the
// runner, if configured, is connected; on any false return *error says why.
bool AttachProgram(const std::string& command_line, std::string* error) {
  const char* root = std::getenv(kDeviceRootEnv);
  if (root == nullptr || *root == '\0') {
    *error = std::string(
                 "no device is configured: run it with cedevice, or "
                 "set ") +
             kDeviceRootEnv + " to the device's folder";
    return false;
  }
  HostDevice::Options options;
  // A value with anything after the digits is refused: "12k" stops strtoull at 'k', leaving *end
  // non-zero.
  if (const char* free = std::getenv(kFreeBytesEnv); free && *free) {
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(free, &end, 10);
    if (*end != '\0') {
      *error = std::string(kFreeBytesEnv) + " is not a number: " + free;
      return false;
    }
    options.free_bytes = bytes;
  }
  // Static because g_device keeps a raw pointer into it for the rest of the process.
  static std::unique_ptr<HostDevice> device;
  device = HostDevice::Create(root, options, error);
  if (!device) {
    *error = "device folder " + *error;
    return false;
  }
  const std::string real_root = RealPath(root);
  const std::string real_exe = RealPath("/proc/self/exe");
  // With root /d/dev (6 characters), exe /d/dev/bin/app passes: prefix equal, character 6 is '/',
  // and it is longer than 7; /d/devx/app fails at the '/' test, and /d/dev/ alone fails the size
  // test.
  if (real_root.empty() || real_exe.size() <= real_root.size() + 1 ||
      real_exe.compare(0, real_root.size(), real_root) != 0 ||
      real_exe[real_root.size()] != '/') {
    *error = "the program file " + real_exe + " is not on the device " +
             std::string(root);
    return false;
  }
  // The substring keeps its leading '/', so /d/dev/bin/app gives /bin/app as the device path
  // parsed here, with wildcards refused.
  auto module = Utf8ToUtf16(real_exe.substr(real_root.size()));
  DevicePath path;
  if (!module || ParsePath(*module, Wildcards::kReject, &path) != Status::kOk) {
    *error = "the program's device path is not valid: " + real_exe;
    return false;
  }
  // Held for the life of the process: the platform keeps a running
  // program's file open for execution.
  static std::unique_ptr<File> image;
  bool existed = false;
  // Opened for read and execute, and with kShareRead as the only sharing flag passed.
  const Status status =
      device->Open(path, kAccessRead | kAccessExecute, kShareRead,
                   Disposition::kOpenExisting, &image, &existed);
  if (status != Status::kOk) {
    *error =
        "cannot hold the program file " + real_exe + ": " + StatusText(status);
    return false;
  }
  // WithPowerCut returns the device to publish, which may differ from the host device, or null
  // with *error set.
  Device* active = WithPowerCut(device.get(), error);
  if (!active) return false;
  // The module path is set before the device is published, so a thread that sees the new device
  // also finds its path.
  SetModule(path.Text());
  g_device.store(active);
  // These run after publishing: if the clock or the runner fails, false is returned, yet the
  // device stays current.
  return ClockFromEnvironment(error) &&
         ConnectRunner(Utf16ToUtf8Lossy(path.Text()), command_line, error);
}

}  // namespace device
