// cedevice: makes an emulated device, runs device programs on it, installs
// host packages, and reports what happened.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cedevice/runner.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: cedevice init [--root DIR]\n"
    "       cedevice run [OPTIONS] DEVICE-PATH [COMMAND-LINE]\n"
    "       cedevice install [OPTIONS] HOST-PACKAGE\n"
    "\n"
    "init     makes a device folder with \\Windows, \\Temp, \\Program Files "
    "and\n"
    "         \\My Documents\n"
    "run      starts the device program at DEVICE-PATH with COMMAND-LINE and\n"
    "         supervises every program that starts on the device until the\n"
    "         device restarts or every program has ended\n"
    "install  copies HOST-PACKAGE to \\Temp on the device (made if missing)\n"
    "         and runs it\n"
    "\n"
    "Options:\n"
    "  --root DIR               the device's folder (default ./device)\n"
    "  --journal FILE           write every event as JSON Lines\n"
    "  --clock-scale N          device time runs N times faster (default 1)\n"
    "  --press BUTTON[@SECONDS] press BUTTON in the next window that shows "
    "it,\n"
    "                           SECONDS device seconds after it appears\n"
    "  --key enter|escape@SECONDS  a key to the foreground window\n"
    "  --reboot restarts|returns   what a restart request does (default\n"
    "                           restarts: every program ends)\n"
    "  --free-bytes N           the device reports N free bytes\n"
    "  --timeout SECONDS        real seconds; then every program is ended and\n"
    "                           the run fails\n"
    "  -h, --help               show this help\n"
    "\n"
    "On a terminal, windows are drawn as boxes; Enter and Escape go to the\n"
    "foreground window, and 1 to 9 press its buttons.\n"
    "Exit status: 0 restarted or every program ended, 1 timed out or a\n"
    "program crashed, 2 wrong usage.\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "cedevice: %s\n(see cedevice --help)\n",
               message.c_str());
  return 2;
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
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = args[0];
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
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
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!positional.empty() || a.empty() || a[0] != '-' || a == "-") {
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
    } else if (a == "--timeout") {
      if (!value(&v) || !ParseNumber(v, &options.timeout_seconds)) {
        return Usage("--timeout needs a number of seconds");
      }
    } else {
      return Usage("unknown option " + a);
    }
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
    if (!fs::is_directory(options.root)) {
      std::fprintf(stderr,
                   "cedevice: no device in %s (make one with cedevice init)\n",
                   options.root.c_str());
      return 1;
    }
    return cedevice::RunDevice(options, program,
                               positional.size() > 1 ? positional[1] : "");
  }
  if (command == "install") {
    if (positional.size() != 1) return Usage("install needs one HOST-PACKAGE");
    const fs::path package = positional[0];
    std::error_code ec;
    if (!fs::is_regular_file(package, ec)) {
      std::fprintf(stderr, "cedevice: %s: not a file\n", package.c_str());
      return 1;
    }
    if (!MakeDevice(options.root, &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return 1;
    }
    const fs::path target =
        fs::path(options.root) / "Temp" / package.filename();
    fs::copy_file(package, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "cedevice: cannot copy %s to the device: %s\n",
                   package.c_str(), ec.message().c_str());
      return 1;
    }
    ::chmod(target.c_str(), 0755);
    return cedevice::RunDevice(options,
                               "\\Temp\\" + package.filename().string(), "");
  }
  return Usage("unknown command '" + command + "'");
}
