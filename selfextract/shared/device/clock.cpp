// The device clock over CLOCK_MONOTONIC, which every process on the host
// reads alike.
#include "device/clock.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace device {

namespace {

int64_t MonotonicNs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::atomic<int64_t> g_base_ns{MonotonicNs()};
std::atomic<double> g_scale{1.0};

}  // namespace

int64_t DeviceNowMs() {
  const double real_ns = static_cast<double>(MonotonicNs() - g_base_ns.load());
  return static_cast<int64_t>(real_ns * g_scale.load() / 1e6);
}

std::chrono::nanoseconds RealDuration(int64_t device_ms) {
  if (device_ms <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<int64_t>(
      static_cast<double>(device_ms) * 1e6 / g_scale.load()));
}

void SleepDevice(int64_t device_ms) {
  std::this_thread::sleep_for(RealDuration(device_ms));
}

std::string StartClock(double scale) {
  g_base_ns = MonotonicNs();
  g_scale = scale > 0 ? scale : 1.0;
  return std::to_string(g_base_ns.load()) + "," +
         std::to_string(g_scale.load());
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
  g_base_ns = base;
  g_scale = scale;
  return true;
}

}  // namespace device
