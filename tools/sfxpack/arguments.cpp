// The arguments that list and verify share, and the conventions of every
// command's messages.
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "sfxpack/commands.h"

namespace sfxpack {

// Every command reports wrong usage through this one helper, so the message and the pointer to
// help look alike everywhere. The command name appears twice: once as the prefix and once in the
// "--help" hint.
int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "sfxpack %s: %s\n(see sfxpack %s --help)\n", command,
               message.c_str(), command);
  return kExitUsage;
}

std::vector<std::string> SplitOptionValues(
    const std::vector<std::string>& args,
    const std::vector<std::string>& with_value) {
  auto takes_value = [&](const std::string& name) {
    return std::find(with_value.begin(), with_value.end(), name) !=
           with_value.end();
  };
  // Only options listed in `with_value` are split. So "--json=x" stays one argument, and the
  // command's own parser then refuses it as an unknown option. Example: {"--root=\\A", "x"} with
  // "--root" listed becomes {"--root", "\\A", "x"}.
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.end());
      break;
    }
    // The "=" is searched before the prefix test, but a split happens only when the text before it
    // is a listed option. "--stub=a=b" therefore splits at the first "=", giving "--stub" and
    // "a=b".
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos &&
        takes_value(arg.substr(0, equals))) {
      out.push_back(arg.substr(0, equals));
      out.push_back(arg.substr(equals + 1));
      continue;
    }
    out.push_back(arg);
    // ++i consumes the value here, so the loop never looks at it. A value that begins with "--" or
    // holds "=", or is "--" itself, is neither split nor taken as the end of options.
    if (takes_value(arg) && i + 1 < args.size()) out.push_back(args[++i]);
  }
  return out;
}

int ParsePackageArguments(const char* command, const char* help,
                          const std::vector<std::string>& args, bool human,
                          PackageArguments* out) {
  bool options_done = false;
  for (const std::string& arg : args) {
    if (options_done || arg.empty() || arg[0] != '-') {
      if (!out->package.empty()) {
        return UsageError(command, "one package at a time");
      }
      out->package = arg;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(help, stdout);
      return kExitOk;
    } else if (arg == "--json") {
      out->json = true;
    } else if (arg == "-q" || arg == "--quiet") {
      out->quiet = true;
    } else if (human && arg == "--human") {
      out->human = true;
    } else {
      return UsageError(command, "unknown option " + arg);
    }
  }
  if (out->package.empty()) return UsageError(command, "no PACKAGE given");
  // This is -1 and not kExitOk, because 0 already means "help was shown, stop". Callers go on only
  // when the result is negative.
  return -1;
}

std::string HumanSize(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // unit < 2 stops at GiB, so 5 TiB prints as "5120.0 GiB". Example: 1536 bytes gives 1536/1024 =
  // 1.5, below 1024, so the result is "1.5 KiB".
  while (value >= 1024 && unit < 2) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace sfxpack
