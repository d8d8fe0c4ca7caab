// PowerSwitch.
#include "cedevice/power_switch.h"

#include <cstdlib>

namespace cedevice {

bool PowerSwitch::Arm(std::optional<uint32_t> cut_before,
                      const std::string& folder, std::string* error) {
  // Without a cut asked for, any counter named in the inherited environment is removed, so the
  // device programs count nothing.
  if (!cut_before) {
    ::unsetenv(device::kPowerCutEnv);
    return true;
  }
  const std::string path = folder + "/power";
  // On failure counter_ stays null, so armed() is false and Describe() gives an empty string.
  counter_ = device::PowerCounter::Create(path, *cut_before, error);
  if (!counter_) return false;
  ::setenv(device::kPowerCutEnv, path.c_str(), 1);
  return true;
}

std::string PowerSwitch::Describe() const {
  if (!counter_) return "";
  // Without a cut, calls() is the whole count of the run.
  if (!counter_->cut()) {
    return "the power stayed on through " + std::to_string(calls()) +
           " device-changing calls";
  }
  return "the power was cut before device-changing call " +
         std::to_string(counter_->cut_before()) + " (" + counter_->cut_what() +
         " " + counter_->cut_path() + ")";
}

}  // namespace cedevice
