// The arguments that list and verify share.
#include <cstdio>

#include "sfxpack/commands.h"

namespace sfxpack {

int ParsePackageArguments(const char* command, const char* help,
                          const std::vector<std::string>& args,
                          std::string* package, bool* json) {
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::fputs(help, stdout);
      return kExitOk;
    }
    if (arg == "--json") {
      *json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "sfxpack %s: unknown option %s\n", command,
                   arg.c_str());
      return kExitUsage;
    } else if (package->empty()) {
      *package = arg;
    } else {
      std::fprintf(stderr, "sfxpack %s: one package at a time\n", command);
      return kExitUsage;
    }
  }
  if (package->empty()) {
    std::fputs(help, stderr);
    return kExitUsage;
  }
  return -1;
}

}  // namespace sfxpack
