// cedevice: makes an emulated device, runs device programs on it, installs
// host packages, and reports what happened.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cedevice/compare.h"
#include "cedevice/help.h"
#include "cedevice/outcome.h"
#include "cedevice/runner.h"
#include "device/power_cut.h"

namespace {

namespace fs = std::filesystem;

std::string g_command;

int Usage(const std::string& message) {
  std::fprintf(
      stderr, "cedevice: %s\n(see cedevice %s--help)\n", message.c_str(),
      cedevice::CommandHelp(g_command).empty() ? ""
                                               : (g_command + " ").c_str());
  return cedevice::kExitUsage;
}

// Both commands that run programs need a device made beforehand: a typing
// error in --root must not quietly make a new, empty one.
bool DeviceExists(const std::string& root) {
  std::error_code ec;
  if (fs::is_directory(root, ec)) return true;
  std::fprintf(stderr,
               "cedevice: no device in %s (make one with: cedevice init "
               "--root %s)\n",
               root.c_str(), root.c_str());
  return false;
}

bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && *value >= 0;
}

bool MakeDevice(const std::string& root, std::string* error) {
  std::error_code ec;
  for (const char* dir : {"Windows", "Temp", "Program Files", "My Documents"}) {
    fs::create_directories(fs::path(root) / dir, ec);
    if (ec) {
      *error = root + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// A device path leaves the device when ".." climbs above its root.
bool LeavesDevice(const std::string& path) {
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
    const std::string part = path.substr(start, i - start);
    start = i + 1;
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(cedevice::kUsage, stderr);
    return cedevice::kExitUsage;
  }
  const std::string command = args[0];
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(cedevice::kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("cedevice %s\n", SELFEXTRACT_VERSION);
    return 0;
  }
  if (cedevice::CommandHelp(command).empty()) {
    return Usage("unknown command '" + command + "'");
  }
  g_command = command;
  if (command == "compare") {
    return cedevice::RunCompare({args.begin() + 1, args.end()});
  }
  bool timeout_given = false;
  cedevice::RunOptions options;
  std::vector<std::string> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      std::fputs(cedevice::CommandHelp(command).c_str(), stdout);
      return 0;
    } else if ((command == "run" && !positional.empty()) || a.empty() ||
               a[0] != '-' || a == "-") {
      // After run's DEVICE-PATH comes the program's command line.
      positional.push_back(a);
    } else if (a == "--root") {
      if (!value(&options.root)) return Usage("--root needs a folder");
    } else if (a == "--journal") {
      if (!value(&options.journal)) return Usage("--journal needs a file");
    } else if (a == "--clock-scale") {
      if (!value(&v) || !ParseNumber(v, &options.clock_scale) ||
          options.clock_scale <= 0) {
        return Usage("--clock-scale needs a number above 0");
      }
    } else if (a == "--press" || a == "--key") {
      if (!value(&v)) return Usage(a + " needs a value");
      const size_t at = v.rfind('@');
      double seconds = 0;
      if (at != std::string::npos && !ParseNumber(v.substr(at + 1), &seconds)) {
        return Usage(a + ": '" + v.substr(at + 1) +
                     "' is not a number of seconds");
      }
      const std::string what = v.substr(0, at);
      if (a == "--press") {
        if (what.empty()) return Usage("--press needs a button text");
        options.presses.push_back({what, seconds});
      } else {
        if (what != "enter" && what != "escape") {
          return Usage("--key takes enter or escape");
        }
        options.keys.push_back({what, seconds});
      }
    } else if (a == "--reboot") {
      if (!value(&v) || (v != "restarts" && v != "returns")) {
        return Usage("--reboot takes restarts or returns");
      }
      options.reboot_returns = v == "returns";
    } else if (a == "--free-bytes") {
      double n;
      if (!value(&v) || !ParseNumber(v, &n))
        return Usage("--free-bytes needs a number");
      options.free_bytes = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a == "--power-cut") {
      const bool digits =
          value(&v) && !v.empty() && v.size() <= 10 &&
          v.find_first_not_of("0123456789") == std::string::npos;
      const unsigned long long n =
          digits ? std::strtoull(v.c_str(), nullptr, 10) : 0;
      if (!digits || n >= device::PowerCounter::kMaxCalls) {
        return Usage("--power-cut needs a whole number of calls below " +
                     std::to_string(device::PowerCounter::kMaxCalls));
      }
      options.power_cut = static_cast<uint32_t>(n);
    } else if (a == "--interpreter") {
      if (!value(&v) || v.empty()) {
        return Usage("--interpreter needs a program");
      }
      options.interpreter = v;
    } else if (a == "--timeout") {
      if (!value(&v) || !ParseNumber(v, &options.timeout_seconds)) {
        return Usage("--timeout needs a number of seconds");
      }
      timeout_given = true;
    } else {
      return Usage("unknown option " + a);
    }
  }

  // Nobody can answer a window without a terminal: a run that waits for
  // ever would hold up the job that started it.
  if (!timeout_given && !::isatty(STDIN_FILENO)) {
    options.timeout_seconds = cedevice::kDefaultTimeoutSeconds;
  }

  std::string error;
  if (command == "init") {
    if (!positional.empty()) return Usage("init takes no arguments");
    if (!MakeDevice(options.root, &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return 1;
    }
    std::printf("device ready in %s\n", options.root.c_str());
    return 0;
  }
  if (command == "run") {
    if (positional.empty() || positional.size() > 2) {
      return Usage("run needs DEVICE-PATH [COMMAND-LINE]");
    }
    const std::string& program = positional[0];
    if (LeavesDevice(program)) {
      std::fprintf(stderr, "cedevice: %s reaches outside the device\n",
                   program.c_str());
      return 1;
    }
    if (!DeviceExists(options.root)) return 1;
    return cedevice::RunDevice(options, program,
                               positional.size() > 1 ? positional[1] : "");
  }
  if (command == "install") {
    if (positional.empty()) return Usage("install needs a HOST-PACKAGE");
    for (const std::string& package : positional) {
      std::error_code ec;
      const fs::file_status kind = fs::status(package, ec);
      if (ec || !fs::exists(kind)) {
        std::fprintf(stderr, "cedevice: %s: %s\n", package.c_str(),
                     ec ? ec.message().c_str() : "No such file or directory");
        return 1;
      }
      if (!fs::is_regular_file(kind)) {
        std::fprintf(stderr,
                     "cedevice: %s: not a package file (install takes a "
                     "package made with sfxpack create)\n",
                     package.c_str());
        return 1;
      }
    }
    if (!DeviceExists(options.root)) return 1;
    options.install = true;
    return cedevice::InstallPackages(options, positional);
  }
  return Usage("unknown command '" + command + "'");
}
