// The runner: the device's one display, input and HAL. It starts a device
// program, supervises every program that starts on the device until the
// device restarts or all have ended, journals what they show, delivers the
// scripted or typed input, and reports what happened.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_RUNNER_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_RUNNER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cedevice {

struct ScriptedPress {
  std::string button;
  double seconds = 0;  // after the window that shows it appears
};

struct ScriptedKey {
  std::string key;     // "enter" or "escape"
  double seconds = 0;  // device time since the run began
};

struct RunOptions {
  std::string root = "./device";
  std::string journal;
  double clock_scale = 1;
  std::vector<ScriptedPress> presses;
  std::vector<ScriptedKey> keys;
  bool reboot_returns = false;
  std::optional<uint64_t> free_bytes;
  double timeout_seconds = 0;  // 0: none
  bool install = false;        // the program is a package being installed
  // Cut the power just before this device-changing call (0: only count).
  std::optional<uint32_t> power_cut;
  // Runs the device's programs (--interpreter); empty: found for them.
  std::string interpreter;
  // Nobody is there to answer a message box: cedevice presses Enter (its
  // default button) itself, kAnswerAfterMs of device time after it shows,
  // unless a --press claims it or --key input is scripted.
  bool answer_boxes = false;
  bool quiet = false;        // the summary is the outcome line alone
  bool all_changes = false;  // the summary lists every file change
};

inline constexpr int64_t kAnswerAfterMs = 1000;

// Runs `program` and prints the summary. Returns an ExitStatus of
// outcome.h: the one DecideOutcome gives the run, or kExitOk once a power
// cut that was asked for came; kExitFailed when no run took place (a
// journal that cannot be written among the causes).
int RunDevice(const RunOptions& options, const std::string& program,
              const std::string& command_line);

// Installs the host packages in turn, each copied to \Temp and run after
// the restart that ended the one before, until one does not install (or
// the power is cut); the rest are reported as not run. One journal, one
// clock and one power counter span them all. Returns the exit status of
// the first package that did not install, as RunDevice gives it.
int InstallPackages(const RunOptions& options,
                    const std::vector<std::string>& packages);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_RUNNER_H_
