// cedevice: makes an emulated device, runs device programs on it, installs
// host packages, and reports what happened.
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cedevice/compare.h"
#include "cedevice/device_lock.h"
#include "cedevice/help.h"
#include "cedevice/interrupt.h"
#include "cedevice/outcome.h"
#include "cedevice/runner.h"
#include "device/path.h"
#include "device/power_cut.h"
#include "device/utf.h"
#include "package_format.h"

namespace {

namespace fs = std::filesystem;

// The command being parsed, so Usage can point at its help; empty until Main accepts a known
// command, which gives plain "cedevice --help".
std::string g_command;

int Usage(const std::string& message) {
  std::fprintf(
      stderr, "cedevice: %s\n(see cedevice %s--help)\n", message.c_str(),
      cedevice::CommandHelp(g_command).empty() ? ""
                                               : (g_command + " ").c_str());
  return cedevice::kExitUsage;
}

// Whether `package` is a package worth copying to the device: a regular
// file that ends in a package's signature (the trailer's figures are the
// stub's to judge: a damaged one is its failure to report), with a name the
// device takes in \Temp. `error` says why not.
bool CheckPackage(const std::string& package, std::string* error) {
  namespace pf = package_format;
  std::error_code ec;
  // fs::status follows symlinks, so a link to a package file passes as a regular file.
  const fs::file_status kind = fs::status(package, ec);
  if (ec || !fs::exists(kind)) {
    *error = package + ": " +
             (ec ? ec.message() : std::string("No such file or directory"));
    return false;
  }
  if (!fs::is_regular_file(kind)) {
    *error = package +
             ": not a package file (install takes a package made with "
             "sfxpack create)";
    return false;
  }
  std::ifstream in(package, std::ios::binary);
  // Only the last kTrailerFixedBytes bytes are read; a shorter file or a failed read means no
  // package.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  std::string tail(pf::kTrailerFixedBytes, '\0');
  bool trailer = in && size >= static_cast<std::streamoff>(tail.size());
  if (trailer) {
    in.seekg(size - static_cast<std::streamoff>(tail.size()));
    trailer = static_cast<bool>(
        in.read(tail.data(), static_cast<std::streamsize>(tail.size())));
  }
  // Each signature character is stored as a byte followed by a zero byte, so kSignatureBytes / 2
  // characters are compared at the very end of the tail.
  for (size_t k = 0; trailer && k < pf::kSignatureBytes / 2; ++k) {
    const size_t at = tail.size() - pf::kSignatureBytes + 2 * k;
    trailer = tail[at] == pf::kSignature[k] && tail[at + 1] == '\0';
  }
  if (!trailer) {
    *error = package +
             ": not a package: it does not end in a package's trailer "
             "(make one with sfxpack create)";
    return false;
  }
  // The package lands in \Temp under its host file name, so that name must pass the device's path
  // rules before anything is copied.
  const std::string device_path =
      "\\Temp\\" + fs::path(package).filename().string();
  const auto wide = device::Utf8ToUtf16(device_path);
  device::DevicePath parsed;
  const device::Status status =
      wide ? device::ParsePath(*wide, device::Wildcards::kReject, &parsed)
           : device::Status::kInvalidName;
  if (status == device::Status::kNameTooLong) {
    *error = package + ": its device path " + device_path +
             " is too long (the device takes fewer than 260 characters)";
    return false;
  }
  if (status != device::Status::kOk) {
    *error = package +
             ": the device takes no such name in \\Temp (names cannot hold "
             "< > : \" | ? * or control characters, and must be UTF-8)";
    return false;
  }
  return true;
}

// Takes the device for this run: a run needs a device that cedevice init
// made (a typing error in --root must not quietly make a new one), and one
// run at a time uses it.
bool TakeDevice(const std::string& root, cedevice::DeviceLock* lock) {
  std::string error;
  // Any result but kHeld fails the run, and Take's message is printed as it stands.
  if (lock->Take(root, &error) == cedevice::DeviceLock::Result::kHeld) {
    return true;
  }
  std::fprintf(stderr, "cedevice: %s\n", error.c_str());
  return false;
}

bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // strtod must take the whole text and give a number of at least 0; e.g. "2.5" passes, while
  // "2s", "" and "-1" fail.
  return !text.empty() && *end == '\0' && *value >= 0;
}

bool MakeDevice(const std::string& root, std::string* error) {
  std::error_code ec;
  // create_directories leaves existing folders alone, so init may run again on a device that has
  // them.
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
  // Counts depth over both kinds of separator; e.g. "a\..\..\b" goes 1, 0, -1 and leaves at the
  // second "..", while "a\b\..\c" stays inside.
  int depth = 0;
  size_t start = 0;
  // Running i up to size lets the last part, with no separator after it, be counted.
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

int Main(const std::vector<std::string>& args) {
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
  // CommandHelp doubles as the list of known commands.
  if (cedevice::CommandHelp(command).empty()) {
    return Usage("unknown command '" + command + "'");
  }
  g_command = command;
  // compare parses its own arguments, so none of the options below apply to it.
  if (command == "compare") {
    return cedevice::RunCompare({args.begin() + 1, args.end()});
  }
  bool timeout_given = false;
  bool clock_given = false;
  bool wait_for_input = false;
  bool options_ended = false;
  cedevice::RunOptions options;
  std::vector<std::string> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string a = args[i];
    // --option=value is --option value.
    std::optional<std::string> inline_value;
    // Only arguments that begin with "--" split at '='; a short option keeps any '=' in its name
    // and fails as unknown.
    if (!options_ended && a.rfind("--", 0) == 0) {
      if (const size_t eq = a.find('='); eq != std::string::npos) {
        inline_value = a.substr(eq + 1);
        a.resize(eq);
      }
    }
    // Takes the inline value first, else the next argument, moving i past it; resetting
    // inline_value marks it used for the check at the end of the loop.
    auto value = [&](std::string* into) {
      if (inline_value) {
        *into = *inline_value;
        inline_value.reset();
        return true;
      }
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    // A flag takes no value.
    auto flag = [&]() { return !inline_value.has_value(); };
    std::string v;
    // A bare "-" or any word not starting with '-' is positional, and for run everything after
    // DEVICE-PATH is too, even words that look like options.
    if (options_ended || (command == "run" && !positional.empty()) ||
        a.empty() || a[0] != '-' || a == "-") {
      // After run's DEVICE-PATH comes the program's command line.
      positional.push_back(args[i]);
    } else if (a == "--") {
      options_ended = true;
    } else if (a == "-h" || a == "--help") {
      if (!flag()) return Usage(a + " takes no value");
      std::fputs(cedevice::CommandHelp(command).c_str(), stdout);
      return 0;
    } else if (a == "--root") {
      if (!value(&options.root)) return Usage("--root needs a folder");
    } else if (command == "init") {
      return Usage("unknown option " + a);
    } else if (a == "--journal") {
      if (!value(&options.journal)) return Usage("--journal needs a file");
    } else if (a == "--clock-scale") {
      if (!value(&v) || !ParseNumber(v, &options.clock_scale) ||
          options.clock_scale <= 0) {
        return Usage("--clock-scale needs a number above 0");
      }
      clock_given = true;
    } else if (a == "--press" || a == "--key") {
      if (!value(&v)) return Usage(a + " needs a value");
      // The last '@' splits TEXT@SECONDS, so a button text may hold '@' itself; with no '@',
      // substr(0, npos) keeps the whole value and the time stays 0.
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
      // ParseNumber only checks the text; the count itself is read as a whole number, so "1.5"
      // gives 1.
      options.free_bytes = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a == "--power-cut") {
      // Digits only and at most 10 of them, so strtoull cannot overflow before the value is
      // compared with kMaxCalls.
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
    } else if (a == "--wait-for-input" || a == "--quiet" || a == "--all") {
      if (!flag()) return Usage(a + " takes no value");
      if (a == "--wait-for-input") wait_for_input = true;
      if (a == "--quiet") options.quiet = true;
      if (a == "--all") options.all_changes = true;
    } else {
      return Usage("unknown option " + a);
    }
    // Every option that takes a value used up inline_value, so one still set means "=value" was
    // given where none is taken, as in "--=x".
    if (inline_value) return Usage(a + " takes no value");
  }

  // Nobody can answer a window without a terminal: cedevice answers message
  // boxes itself, on a fast clock, and a run that still waits for ever
  // would hold up the job that started it.
  const bool unattended = !::isatty(STDIN_FILENO);
  // An explicit --timeout or --clock-scale wins even without a terminal.
  if (unattended && !timeout_given) {
    options.timeout_seconds = cedevice::kDefaultTimeoutSeconds;
  }
  if (unattended && !clock_given) {
    options.clock_scale = cedevice::kUnattendedClockScale;
  }
  // --wait-for-input leaves message boxes for a reader even when stdin is no terminal.
  options.answer_boxes = unattended && !wait_for_input;

  std::string error;
  if (command == "init") {
    if (!positional.empty()) return Usage("init takes no arguments");
    if (!MakeDevice(options.root, &error) ||
        !cedevice::MarkDevice(options.root, &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return 1;
    }
    std::printf("device ready in %s\n", options.root.c_str());
    return 0;
  }
  // Set up only for run and install, so init and option errors keep the default signal behaviour.
  cedevice::CatchInterrupts();
  if (command == "run") {
    if (positional.empty() || positional.size() > 2) {
      return Usage("run needs DEVICE-PATH [COMMAND-LINE]");
    }
    const std::string& program = positional[0];
    // Checked before the lock is taken, so a path that climbs out never touches the device.
    if (LeavesDevice(program)) {
      std::fprintf(stderr, "cedevice: %s reaches outside the device\n",
                   program.c_str());
      return 1;
    }
    cedevice::DeviceLock lock;
    if (!TakeDevice(options.root, &lock)) return 1;
    // The optional second positional is the program's whole command line, passed on as one string.
    return cedevice::RunDevice(options, program,
                               positional.size() > 1 ? positional[1] : "");
  }
  if (command == "install") {
    if (positional.empty()) return Usage("install needs a HOST-PACKAGE");
    cedevice::DeviceLock lock;
    if (!TakeDevice(options.root, &lock)) return 1;
    // Every package is checked before any is installed, so one bad package stops the install
    // before InstallPackages is called.
    for (const std::string& package : positional) {
      if (!CheckPackage(package, &error)) {
        std::fprintf(stderr, "cedevice: %s\n", error.c_str());
        return 1;
      }
    }
    options.install = true;
    return cedevice::InstallPackages(options, positional);
  }
  // Reached by a known command that none of the branches above handles.
  return Usage("unknown command '" + command + "'");
}
}  // namespace

int main(int argc, char** argv) {
  // argv[0] is skipped, so Main sees the command first.
  const int status = Main({argv + 1, argv + argc});
  // A summary that did not reach its reader is no summary.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  // Saved at once, since ferror and fprintf may change errno.
  const int cause = errno;
  if (!flushed || std::ferror(stdout)) {
    // An earlier write may have failed, and its cause is gone by now.
    std::fprintf(stderr, "cedevice: standard output cannot be written%s%s\n",
                 cause ? ": " : "", cause ? std::strerror(cause) : "");
    // A failure to write standard output outranks Main's own status.
    return cedevice::kExitFailed;
  }
  return status;
}
