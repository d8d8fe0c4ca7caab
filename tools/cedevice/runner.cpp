// A run: the device's environment, the first program, the supervision
// until the run is over, and the summary.
#include "cedevice/runner.h"

#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "cedevice/interpreter.h"
#include "cedevice/interrupt.h"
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
  // A host view of the device folder, used here only to resolve the path and start the program; if
  // it cannot be made, no run takes place.
  auto host = device::HostDevice::Create(options.root, {}, &error);
  if (!host) {
    std::fprintf(stderr, "cedevice: device %s\n", error.c_str());
    return false;
  }
  // The program must be a device path such as \Temp\setup.exe; wildcards are rejected so that it
  // names one file.
  auto utf16 = device::Utf8ToUtf16(program);
  device::DevicePath path;
  if (!utf16 || device::ParsePath(*utf16, device::Wildcards::kReject, &path) !=
                    device::Status::kOk) {
    std::fprintf(stderr, "cedevice: '%s' is not a device path\n",
                 program.c_str());
    return false;
  }
  std::string host_path;
  // The interpreter is looked up only when the device path maps to a host file; otherwise the
  // interpreter variable is left as it was and StartProgram reports the failure.
  if (host->HostPathOf(path, &host_path) == device::Status::kOk) {
    Interpreter interpreter;
    if (!FindInterpreter(host_path, options.interpreter, &interpreter,
                         &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return false;
    }
    // An empty interpreter clears the variable, so a value inherited from the environment is not
    // passed on.
    if (interpreter.program.empty()) {
      ::unsetenv(device::kInterpreterEnv);
    } else {
      ::setenv(device::kInterpreterEnv, interpreter.program.c_str(), 1);
    }
    // QEMU_LD_PREFIX tells qemu user mode where the target's libraries live; it is set here but
    // never cleared.
    if (!interpreter.library_root.empty()) {
      ::setenv("QEMU_LD_PREFIX", interpreter.library_root.c_str(), 1);
    }
  }
  int pid = 0;
  // The started program inherits the environment set above and in Begin: device root, clock, free
  // space, runner socket and interpreter.
  const device::Status status = device::StartProgram(
      *host, path, *device::Utf8ToUtf16(command_line), &pid);
  if (status != device::Status::kOk) {
    std::fprintf(
        stderr, "cedevice: no program can start from %s on the device %s: %s\n",
        program.c_str(), options.root.c_str(), device::StatusText(status));
    std::error_code ec;
    // Both not-found statuses get a hint: a host file given by mistake is pointed at the install
    // command, and anything else is shown how a device path maps into the device folder.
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
  // From here the session knows the first program's pid, which ties its Result box and the
  // programs it spawns to it.
  session->Started(pid, device::Utf16ToUtf8Lossy(path.Text()), command_line);
  return true;
}

// What the runs on one device share: the journal, the power counter, the
// clock and the scratch folder for the runner's sockets.
class DeviceRuns {
 public:
  explicit DeviceRuns(const RunOptions& options) : options_(options) {}
  // The scratch folder and every runner socket in it go with the runs; dir_ is still empty when
  // mkdtemp failed, so nothing is removed then.
  ~DeviceRuns() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // -1 to go on, or the exit status when the runs cannot take place.
  int Begin() {
    std::string error;
    // No journal is opened when no path was given.
    if (!options_.journal.empty() && !journal_.Open(options_.journal, &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return kExitFailed;
    }
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
    // buffer.
    std::string dir =
        (std::filesystem::temp_directory_path() / "cedevice-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
      std::perror("cedevice: temporary folder");
      return kExitFailed;
    }
    dir_ = dir;
    // Arm must come after dir_ is set: the counter file is made in that folder. The prctl just
    // after makes orphaned descendants of device programs become children of cedevice.
    if (!power_.Arm(options_.power_cut, dir_, &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return kExitFailed;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Device programs get the root as an absolute path, so they find it whatever their working
    // folder.
    const std::string root = std::filesystem::absolute(options_.root).string();
    ::setenv(device::kDeviceRootEnv, root.c_str(), 1);
    ::setenv(device::kClockEnv,
             device::StartClock(options_.clock_scale).c_str(), 1);
    // A free-space figure is passed as a decimal count; without one the variable is removed.
    if (options_.free_bytes) {
      ::setenv(device::kFreeBytesEnv,
               std::to_string(*options_.free_bytes).c_str(), 1);
    } else {
      ::unsetenv(device::kFreeBytesEnv);
    }
    // -1 and not 0, because kExitOk is itself a status the caller would return at once.
    return -1;
  }

  // One run of `program` until every program has ended; prints its
  // summary.
  Outcome Run(const std::string& program, const std::string& command_line) {
    // Each run gets a new supervisor, but the power switch and the journal are shared by all runs
    // of this object.
    Supervisor supervisor(&power_, &journal_);
    std::string error;
    // A socket of its own for each run: the last one's may linger.
    const std::string socket_path =
        dir_ + "/runner" + std::to_string(runs_++) + ".sock";
    if (!supervisor.Listen(socket_path, &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return {kExitFailed, error};
    }
    ::setenv(device::kRunnerEnv, socket_path.c_str(), 1);
    Session session(options_, &supervisor);
    // Taken before anything starts, so the summary can compare the device folder after the run
    // against it.
    const Snapshot before = TakeSnapshot(options_.root);
    if (!StartFirst(options_, &session, program, command_line)) {
      return {kExitFailed, "no program started"};
    }
    // Finish comes after the supervision so that scripted input still pending becomes a warning in
    // the summary.
    supervisor.Run(&session, options_.timeout_seconds);
    session.Finish();
    return PrintSummary(session, power_, supervisor.screen_enabled(), options_,
                        before);
  }

  // Journals the power counter and an interrupt, once the runs are over;
  // `status` as the runs gave it, or kExitFailed when the journal is
  // incomplete.
  int End(int status) {
    // Written once for all the runs: the calls counted and whether the cut came.
    if (power_.armed()) {
      journal_.Write(
          device::DeviceNowMs(), "power",
          {{"calls", Json::Int(static_cast<int64_t>(power_.calls()))},
           {"cut", Json::Raw(power_.cut() ? "true" : "false")}});
    }
    if (const int signal = InterruptSignal()) {
      journal_.Write(device::DeviceNowMs(), "interrupted",
                     {{"signal", Json::Str(SignalName(signal))}});
    }
    // The check follows the flush, so a failure while writing the last buffered events still turns
    // the status into kExitFailed.
    journal_.Flush();
    if (journal_.failed()) {
      std::fprintf(stderr, "cedevice: the journal is incomplete: %s\n",
                   journal_.error().c_str());
      return kExitFailed;
    }
    return status;
  }

  Journal& journal() { return journal_; }
  bool power_cut() const { return power_.cut(); }

 private:
  // Held by reference: the options must outlive this object, as they do in RunDevice and
  // InstallPackages.
  const RunOptions& options_;
  Journal journal_;
  PowerSwitch power_;
  std::string dir_;
  int runs_ = 0;
};

// Copies the host package to \Temp on the device; its device path, or ""
// with the cause reported.
std::string CopyToDevice(const RunOptions& options,
                         const std::filesystem::path& package) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An existing \Temp is fine; only a failure to make it stops the copy.
  fs::create_directories(fs::path(options.root) / "Temp", ec);
  if (ec) {
    std::fprintf(stderr, "cedevice: %s/Temp: %s\n", options.root.c_str(),
                 ec.message().c_str());
    return "";
  }
  const fs::path target = fs::path(options.root) / "Temp" / package.filename();
  // An earlier copy of the same name is replaced.
  fs::copy_file(package, target, fs::copy_options::overwrite_existing, ec);
  // A half-copied package is no package: the device is left without it.
  if (ec || InterruptSignal()) {
    std::error_code ignored;
    fs::remove(target, ignored);
    // Only a genuine copy error is reported here; for an interrupt InstallPackages prints a
    // message naming the signal.
    if (ec && !InterruptSignal()) {
      std::fprintf(stderr, "cedevice: cannot copy %s to the device: %s\n",
                   package.c_str(), ec.message().c_str());
    }
    return "";
  }
  ::chmod(target.c_str(), 0755);
  // The device path uses backslashes: /home/u/a.cab becomes \Temp\a.cab.
  return "\\Temp\\" + package.filename().string();
}

}  // namespace

int RunDevice(const RunOptions& options, const std::string& program,
              const std::string& command_line) {
  DeviceRuns runs(options);
  // Begin's -1 means go on; any status of 0 or more is returned without a run.
  if (int status = runs.Begin(); status >= 0) return status;
  const Outcome outcome = runs.Run(program, command_line);
  // End may still turn the run's status into kExitFailed when the journal is incomplete.
  return runs.End(outcome.exit_status);
}

int InstallPackages(const RunOptions& options,
                    const std::vector<std::string>& packages) {
  DeviceRuns runs(options);
  if (int status = runs.Begin(); status >= 0) return status;
  // Headers and package journal events appear only for a sequence; a single package runs as a
  // plain install.
  const bool sequence = packages.size() > 1;
  int status = kExitOk;
  size_t i = 0;
  for (; i < packages.size(); ++i) {
    if (InterruptSignal()) break;
    if (sequence) {
      // Each header after the first is set off by a blank line.
      std::printf("%spackage %zu of %zu: %s\n", i ? "\n" : "", i + 1,
                  packages.size(), packages[i].c_str());
      std::fflush(stdout);
    }
    const std::string program = CopyToDevice(options, packages[i]);
    if (program.empty()) {
      status = kExitFailed;
      if (InterruptSignal()) {
        std::printf(
            "cedevice: interrupted by %s while %s was copied to the "
            "device; the partial copy was removed\n",
            SignalName(InterruptSignal()).c_str(), packages[i].c_str());
      }
      // i moves past the failed package so that the loop below lists only the packages after it as
      // not run.
      ++i;
      break;
    }
    if (sequence) {
      runs.journal().Write(device::DeviceNowMs(), "package",
                           {{"index", Json::Int(static_cast<int64_t>(i))},
                            {"package", Json::Str(packages[i])},
                            {"path", Json::Str(program)}});
    }
    // Packages run with an empty command line.
    status = runs.Run(program, "").exit_status;
    // A power cut ends the sequence whatever the run's status; the packages left are listed as not
    // run.
    if (status != kExitOk || runs.power_cut()) {
      ++i;
      break;
    }
  }
  // Reached by a break or an interrupt; when all packages ran, nothing is printed.
  for (; i < packages.size(); ++i) {
    std::printf("\npackage %zu of %zu: %s: not run\n", i + 1, packages.size(),
                packages[i].c_str());
  }
  // An interrupt at any point wins over the packages' status: SIGINT, signal 2, gives 130.
  if (const int signal = InterruptSignal()) status = kExitSignalBase + signal;
  return runs.End(status);
}

}  // namespace cedevice
