// The arguments that list and verify share, and the conventions of every
// command's messages.
#include <cstdio>

#include "sfxpack/commands.h"

namespace sfxpack {

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "sfxpack %s: %s\n(see sfxpack %s --help)\n", command,
               message.c_str(), command);
  return kExitUsage;
}

int ParsePackageArguments(const char* command, const char* help,
                          const std::vector<std::string>& args, bool human,
                          PackageArguments* out) {
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::fputs(help, stdout);
      return kExitOk;
    }
    if (arg == "--json") {
      out->json = true;
    } else if (arg == "-q" || arg == "--quiet") {
      out->quiet = true;
    } else if (human && arg == "--human") {
      out->human = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError(command, "unknown option " + arg);
    } else if (out->package.empty()) {
      out->package = arg;
    } else {
      return UsageError(command, "one package at a time");
    }
  }
  if (out->package.empty()) return UsageError(command, "no PACKAGE given");
  return -1;
}

std::string HumanSize(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 2) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace sfxpack
