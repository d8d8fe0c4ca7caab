// rcgen: turns a program's resource script into the emulated device's
// resource table (C++), so the script stays the one description of the
// resources on both platforms.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/host_file.h"
#include "rcgen/script.h"

namespace {

// Printed to standard output for --help; printed to standard error, after the message, for a bad
// command line.
const char kUsage[] =
    "usage: rcgen [-I DIR]... SCRIPT.rc -o OUT.cpp\n"
    "Writes the resource table of the emulated device for SCRIPT.rc. Files\n"
    "that the script names (icons, embedded programs) are looked up in the\n"
    "script's folder, then in each DIR in order.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> dirs;
  std::string script_path, out_path;
  // -I DIR and -IDIR both add a folder, in order. A second -o replaces the first. The first
  // argument not beginning with '-' is the script; a second one, an unknown option or a trailing
  // -I or -o with no value ends with status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Both branches of the conditional are std::string lvalues, so -I assigns into a newly added
    // folder and -o into out_path.
    if ((arg == "-I" || arg == "-o") && i + 1 < argc) {
      (arg == "-I" ? dirs.emplace_back() : out_path) = argv[++i];
    } else if (arg.rfind("-I", 0) == 0 && arg.size() > 2) {
      dirs.push_back(arg.substr(2));
    } else if (arg[0] != '-' && script_path.empty()) {
      script_path = arg;
    } else {
      std::fprintf(stderr, "rcgen: unexpected argument '%s'\n%s", arg.c_str(),
                   kUsage);
      return 2;
    }
  }
  if (script_path.empty() || out_path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The script's own folder is searched before every -I folder; "." is used when the path has no
  // slash.
  const size_t slash = script_path.rfind('/');
  dirs.insert(dirs.begin(),
              slash == std::string::npos ? "." : script_path.substr(0, slash));

  std::string text, error, table;
  rcgen::Script script;
  // The steps run in order and stop at the first failure, whose message each step leaves in error.
  if (!tools::ReadWholeFile(script_path, &text, &error) ||
      !rcgen::ParseScript(text, script_path, &script, &error) ||
      !rcgen::EmitTable(script, script_path, dirs, &table, &error)) {
    std::fprintf(stderr, "rcgen: %s\n", error.c_str());
    return 1;
  }
  // The table goes to out_path with mode 0644 through tools::WriteAtomically, whose callback
  // writes the whole table to the descriptor it is given.
  if (!tools::WriteAtomically(
          out_path, 0644,
          [&](int fd, std::string* why) {
            return tools::WriteAll(fd, table.data(), table.size(), why);
          },
          &error)) {
    std::fprintf(stderr, "rcgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
