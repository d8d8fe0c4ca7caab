// Power cuts on the emulated device. Every device program counts the calls
// that change the device (a create, a write, a deletion, an attribute
// change, a folder made or removed) in one counter that all of them share;
// the program that reaches the chosen call stops just before making it,
// tells the runner, and waits to be ended together with every other
// program, as a sudden loss of power would end them.
#ifndef SELFEXTRACT_DEVICE_POWER_CUT_H_
#define SELFEXTRACT_DEVICE_POWER_CUT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "device/device.h"

namespace device {

// Host path of the counter file, set by the runner for its programs.
inline constexpr char kPowerCutEnv[] = "SELFEXTRACT_POWER_CUT";

// The counter: a small file that the runner makes and every program maps.
class PowerCounter {
 public:
  // The most calls counted; the count stays there.
  static constexpr uint32_t kMaxCalls = 0xffffffff;
  // Makes the counter at `path` for a cut just before call `cut_before`
  // (1: the first, below kMaxCalls); 0 never cuts, and only counts.
  static std::unique_ptr<PowerCounter> Create(const std::string& path,
                                              uint32_t cut_before,
                                              std::string* error);
  static std::unique_ptr<PowerCounter> Open(const std::string& path,
                                            std::string* error);
  ~PowerCounter();
  PowerCounter(const PowerCounter&) = delete;
  PowerCounter& operator=(const PowerCounter&) = delete;

  enum class Power {
    kOn,       // make the call
    kCutHere,  // the power goes just before this call
    kOff,      // it went before an earlier call
  };
  // Counts one device-changing call.
  Power Count(const char* what, const std::u16string& path);
  // Calls counted so far, up to the cut.
  uint32_t calls() const;
  bool cut() const;
  uint32_t cut_before() const;
  // What the call that the power went before would have done: "delete",
  // "write" and so on, and its device path (UTF-8).
  std::string cut_what() const;
  std::string cut_path() const;

 private:
  struct Shared;
  explicit PowerCounter(Shared* shared) : shared_(shared) {}
  Shared* shared_;
};

// The device a program uses: `base` itself, or `base` behind a decorator
// that counts its changes when the environment names a counter. Null with
// `error` set when the counter cannot be opened.
Device* WithPowerCut(Device* base, std::string* error);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_POWER_CUT_H_
