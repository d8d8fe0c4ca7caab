// The device clock: device time runs `scale` times faster than real time,
// from a start that the runner shares with every device program, so that
// pauses, timers, tick counts and journal times agree across processes.
#ifndef SELFEXTRACT_DEVICE_CLOCK_H_
#define SELFEXTRACT_DEVICE_CLOCK_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace device {

// "<CLOCK_MONOTONIC nanoseconds at device time 0>,<scale>".
inline constexpr char kClockEnv[] = "SELFEXTRACT_CLOCK";

// Device milliseconds since the clock's start.
int64_t DeviceNowMs();
// The real time that `device_ms` of device time take.
std::chrono::nanoseconds RealDuration(int64_t device_ms);
// Pauses the calling thread for `device_ms` of device time.
void SleepDevice(int64_t device_ms);

// Starts the clock now with `scale`, returning its environment text.
std::string StartClock(double scale);
// Takes the clock from the environment (kClockEnv), if it is there.
bool ClockFromEnvironment(std::string* error);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_CLOCK_H_
