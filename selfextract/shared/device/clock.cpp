// The device clock over CLOCK_MONOTONIC, which every process on the host
// reads alike.
#include "device/clock.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <forward_list>
#include <thread>

#include "device/mutex.h"

namespace device {

namespace {

int64_t MonotonicNs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Base and scale change together, at a program's start or a test's: each
// setting is a new pair, published whole, so that no reader sees the base
// of one with the scale of the other. 32-bit targets have no lock-free
// 64-bit atomics; a pointer is one everywhere. The few pairs ever made are
// kept, since a reader may still hold one.
struct Setting {
  int64_t base_ns;
  double scale;
};

struct Settings {
  Mutex lock;
  std::forward_list<Setting> made GUARDED_BY(lock);
  std::atomic<const Setting*> current{nullptr};
};

// Never destroyed: threads may read the clock while the process ends.
Settings& TheSettings() {
  static auto* settings = new Settings();
  return *settings;
}

// `replace` false keeps a setting made meanwhile by another thread.
const Setting* Set(int64_t base_ns, double scale, bool replace = true) {
  Settings& settings = TheSettings();
  MutexLock hold(&settings.lock);
  if (!replace && !settings.made.empty()) return &settings.made.front();
  settings.made.push_front({base_ns, scale});
  settings.current.store(&settings.made.front(), std::memory_order_release);
  return &settings.made.front();
}

const Setting& Current() {
  const Setting* setting =
      TheSettings().current.load(std::memory_order_acquire);
  if (setting == nullptr) setting = Set(MonotonicNs(), 1.0, false);
  return *setting;
}

}  // namespace

int64_t DeviceNowMs() {
  const Setting& setting = Current();
  const double real_ns = static_cast<double>(MonotonicNs() - setting.base_ns);
  return static_cast<int64_t>(real_ns * setting.scale / 1e6);
}

std::chrono::nanoseconds RealDuration(int64_t device_ms) {
  if (device_ms <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<int64_t>(
      static_cast<double>(device_ms) * 1e6 / Current().scale));
}

void SleepDevice(int64_t device_ms) {
  std::this_thread::sleep_for(RealDuration(device_ms));
}

std::string StartClock(double scale) {
  const Setting* setting = Set(MonotonicNs(), scale > 0 ? scale : 1.0);
  return std::to_string(setting->base_ns) + "," +
         std::to_string(setting->scale);
}

bool ClockFromEnvironment(std::string* error) {
  const char* text = std::getenv(kClockEnv);
  if (text == nullptr || *text == '\0') return true;
  char* end = nullptr;
  const long long base = std::strtoll(text, &end, 10);
  const double scale = *end == ',' ? std::strtod(end + 1, &end) : 0;
  if (*end != '\0' || scale <= 0) {
    *error = std::string(kClockEnv) + " is not \"<base>,<scale>\": " + text;
    return false;
  }
  Set(base, scale);
  return true;
}

}  // namespace device
