// The runner's side of a power cut: the shared counter of device-changing
// calls that every device program joins through the environment, and what
// it says after the run.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_POWER_SWITCH_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_POWER_SWITCH_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/power_cut.h"

namespace cedevice {

class PowerSwitch {
 public:
  // With `cut_before` set, makes the counter in `folder` and names it in
  // the environment of the programs to come (0 counts without cutting);
  // otherwise makes sure no counter is named.
  bool Arm(std::optional<uint32_t> cut_before, const std::string& folder,
           std::string* error);
  bool armed() const { return counter_ != nullptr; }
  bool cut() const { return counter_ && counter_->cut(); }
  // Device-changing calls made, up to the cut.
  uint32_t calls() const { return counter_ ? counter_->calls() : 0; }
  // "the power was cut before device-changing call 7 (delete \Temp\a)".
  std::string Describe() const;

 private:
  std::unique_ptr<device::PowerCounter> counter_;
};

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_POWER_SWITCH_H_
