// A run: the device's environment, the first program, the supervision
// until the run is over, and the summary.
#include "cedevice/runner.h"

#include <stdlib.h>
#include <sys/prctl.h>

#include <cstdio>
#include <filesystem>

#include "cedevice/interpreter.h"
#include "cedevice/journal.h"
#include "cedevice/outcome.h"
#include "cedevice/power_switch.h"
#include "cedevice/session.h"
#include "cedevice/snapshot.h"
#include "cedevice/summary.h"
#include "cedevice/supervisor.h"
#include "device/clock.h"
#include "device/host_device.h"
#include "device/process.h"
#include "device/runner_link.h"
#include "device/spawn.h"
#include "device/utf.h"

namespace cedevice {

namespace {

// Starts the run's program as every program on the device will run: a
// device has one machine.
bool StartFirst(const RunOptions& options, Session* session,
                const std::string& program, const std::string& command_line) {
  std::string error;
  auto host = device::HostDevice::Create(options.root, {}, &error);
  if (!host) {
    std::fprintf(stderr, "cedevice: device %s\n", error.c_str());
    return false;
  }
  auto utf16 = device::Utf8ToUtf16(program);
  device::DevicePath path;
  if (!utf16 || device::ParsePath(*utf16, device::Wildcards::kReject, &path) !=
                    device::Status::kOk) {
    std::fprintf(stderr, "cedevice: '%s' is not a device path\n",
                 program.c_str());
    return false;
  }
  std::string host_path;
  if (host->HostPathOf(path, &host_path) == device::Status::kOk) {
    Interpreter interpreter;
    if (!FindInterpreter(host_path, options.interpreter, &interpreter,
                         &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return false;
    }
    if (interpreter.program.empty()) {
      ::unsetenv(device::kInterpreterEnv);
    } else {
      ::setenv(device::kInterpreterEnv, interpreter.program.c_str(), 1);
    }
    if (!interpreter.library_root.empty()) {
      ::setenv("QEMU_LD_PREFIX", interpreter.library_root.c_str(), 1);
    }
  }
  int pid = 0;
  const device::Status status = device::StartProgram(
      *host, path, *device::Utf8ToUtf16(command_line), &pid);
  if (status != device::Status::kOk) {
    std::fprintf(
        stderr, "cedevice: no program can start from %s on the device %s: %s\n",
        program.c_str(), options.root.c_str(), device::StatusText(status));
    std::error_code ec;
    const bool missing = status == device::Status::kNotFound ||
                         status == device::Status::kPathNotFound;
    if (missing && std::filesystem::is_regular_file(program, ec)) {
      std::fprintf(stderr,
                   "cedevice: %s is a host file; run takes a device path "
                   "such as \\Temp\\setup.exe (to install a host package: "
                   "cedevice install %s)\n",
                   program.c_str(), program.c_str());
    } else if (missing) {
      std::fprintf(stderr,
                   "cedevice: a device path names a file inside the device "
                   "folder: \\Temp\\setup.exe is %s/Temp/setup.exe\n",
                   options.root.c_str());
    }
    return false;
  }
  session->Started(pid, device::Utf16ToUtf8Lossy(path.Text()), command_line);
  return true;
}

int Run(const RunOptions& options, const std::string& program,
        const std::string& command_line, const std::string& dir,
        Journal* journal) {
  PowerSwitch power;
  Supervisor supervisor(&power, journal);
  std::string error;
  const std::string socket_path = dir + "/runner.sock";
  if (!supervisor.Listen(socket_path, &error)) {
    std::fprintf(stderr, "cedevice: %s\n", error.c_str());
    return kExitFailed;
  }
  if (!power.Arm(options.power_cut, dir, &error)) {
    std::fprintf(stderr, "cedevice: %s\n", error.c_str());
    return kExitFailed;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string root = std::filesystem::absolute(options.root).string();
  ::setenv(device::kDeviceRootEnv, root.c_str(), 1);
  ::setenv(device::kRunnerEnv, socket_path.c_str(), 1);
  ::setenv(device::kClockEnv, device::StartClock(options.clock_scale).c_str(),
           1);
  if (options.free_bytes) {
    ::setenv(device::kFreeBytesEnv, std::to_string(*options.free_bytes).c_str(),
             1);
  } else {
    ::unsetenv(device::kFreeBytesEnv);
  }
  Session session(options, &supervisor);
  const Snapshot before = TakeSnapshot(options.root);
  if (!StartFirst(options, &session, program, command_line)) {
    return kExitFailed;
  }
  supervisor.Run(&session, options.timeout_seconds);
  session.Finish();
  if (power.armed()) {
    journal->Write(device::DeviceNowMs(), "power",
                   {{"calls", Json::Int(static_cast<int64_t>(power.calls()))},
                    {"cut", Json::Raw(power.cut() ? "true" : "false")}});
  }
  return PrintSummary(session, power, supervisor.screen_enabled(), options.root,
                      before)
      .exit_status;
}

}  // namespace

int RunDevice(const RunOptions& options, const std::string& program,
              const std::string& command_line) {
  Journal journal;
  std::string error;
  if (!options.journal.empty() && !journal.Open(options.journal, &error)) {
    std::fprintf(stderr, "cedevice: %s\n", error.c_str());
    return kExitUsage;
  }
  std::string dir =
      (std::filesystem::temp_directory_path() / "cedevice-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    std::perror("cedevice: temporary folder");
    return kExitFailed;
  }
  const int result = Run(options, program, command_line, dir, &journal);
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace cedevice
