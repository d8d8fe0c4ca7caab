// Program start on the device: a device program is a host executable kept
// on the device, started with its command line as its one argument and
// with the device's environment. The runner learns of every start before
// the starter goes on, so it can supervise programs whose starter ends.
#ifndef SELFEXTRACT_DEVICE_SPAWN_H_
#define SELFEXTRACT_DEVICE_SPAWN_H_

#include <string>
#include <vector>

#include "device/device.h"

namespace device {

// Host path of the program that runs the device's programs where the host
// cannot (qemu-arm for an ARM device on another machine), set by the
// runner; every program started on the device goes through it.
inline constexpr char kInterpreterEnv[] = "SELFEXTRACT_INTERPRETER";

// The host command that runs the device program at host path `program`
// with `command_line` as its one argument.
std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::string& command_line);

// The exit code of a device program that could not start: no device to
// attach, or a command line that is not UTF-8.
inline constexpr int kExitCannotStart = 125;

// Starts the program stored at `program` with `command_line`.
Status StartProgram(Device& device, const DevicePath& program,
                    const std::u16string& command_line, int* pid);

// Reports the program's end to the runner and ends the process at once:
// static destructors are not run, so other threads may still be running.
[[noreturn]] void EndProgram(int exit_code);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_SPAWN_H_
