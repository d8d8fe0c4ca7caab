// A device program's channel to its runner, the device's one display,
// input and HAL. Events go out as runner_protocol.h's lines, stamped with
// the device time; input and answers come back the same way. Without a
// runner, events go nowhere.
#ifndef SELFEXTRACT_DEVICE_RUNNER_LINK_H_
#define SELFEXTRACT_DEVICE_RUNNER_LINK_H_

#include <functional>
#include <string>

#include "device/runner_protocol.h"

namespace device {

// Path of the runner's socket, set by the runner for its programs.
inline constexpr char kRunnerEnv[] = "SELFEXTRACT_RUNNER";

// Connects to the runner named in the environment, if any, and announces
// this program (its pid, device path and command line).
bool ConnectRunner(const std::string& module, const std::string& command_line,
                   std::string* error);
bool HasRunner();
// Sends one event, stamped with the device time now. Thread-safe.
void SendEvent(const protocol::ProgramEvent& event);
// Input from the runner (presses and keys) arrives here, on the link's own
// thread.
void SetInputHandler(std::function<void(const protocol::RunnerEvent&)> handler);
// Asks for the device's restart. Returns only when the restart cannot be
// made (the runner's --reboot returns, or no runner); otherwise the runner
// ends this program.
void RequestRestart();

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_RUNNER_LINK_H_
