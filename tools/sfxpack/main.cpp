// sfxpack: builds packages for the device and inspects them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sfxpack/commands.h"
#include "sfxpack/interrupts.h"

namespace {

const char kUsage[] =
    "usage: sfxpack COMMAND [OPTIONS] ...\n"
    "\n"
    "Builds self-extracting packages for the device and inspects them.\n"
    "\n"
    "Commands:\n"
    "  create   build a package from host files\n"
    "  list     show the directory of a package\n"
    "  verify   check every entry's bounds and digest\n"
    "  extract  install a package into a host folder\n"
    "  cat      write one entry's data to standard output\n"
    "  remover  build a package that removes what another installed\n"
    "  diff     compare what two packages install\n"
    "\n"
    "Run 'sfxpack COMMAND --help' for the options of a command;\n"
    "'sfxpack --version' for the version.\n"
    "Exit status: 0 success, 1 a bad package or input, 2 wrong usage;\n"
    "diff: 0 the same, 1 different, 2 trouble, as diff and cmp have it.\n";

// Dispatches on the first argument alone: help and version words are matched before the commands,
// and any other word is a usage error.
int Run(const std::string& command, const std::vector<std::string>& args) {
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return sfxpack::kExitOk;
  }
  if (command == "--version") {
    // SELFEXTRACT_VERSION is a macro that has to be defined when this file is compiled.
    std::printf("sfxpack %s\n", SELFEXTRACT_VERSION);
    return sfxpack::kExitOk;
  }
  if (command == "create") return sfxpack::RunCreate(args);
  if (command == "list") return sfxpack::RunList(args);
  if (command == "verify") return sfxpack::RunVerify(args);
  if (command == "extract") return sfxpack::RunExtract(args);
  if (command == "cat") return sfxpack::RunCat(args);
  if (command == "remover") return sfxpack::RunRemover(args);
  if (command == "diff") return sfxpack::RunDiff(args);
  std::fprintf(stderr, "sfxpack: unknown command '%s'\n(see sfxpack --help)\n",
               command.c_str());
  return sfxpack::kExitUsage;
}

// Output that did not reach standard output is a failure, whatever the
// command made of it: a script must not take a cut listing for a whole one.
int CheckStandardOutput(const std::string& command, int status) {
  // errno is cleared first, so a failure that sets no errno is reported as "a write failed" rather
  // than with a stale cause.
  errno = 0;
  bool failed = std::fflush(stdout) != 0;
  int cause = errno;
  // ferror also catches a write that failed earlier, while the command ran, even when this flush
  // succeeds.
  failed = std::ferror(stdout) || failed;
  // Closing stdout can fail on its own; its errno becomes the cause only when nothing failed
  // before, so the first cause found is the one reported.
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    cause = errno;
  }
  if (!failed) return status;
  std::fprintf(stderr, "sfxpack: standard output: %s\n",
               cause ? std::strerror(cause) : "a write failed");
  // diff spends 0 and 1 on its answer, so an output failure there is 2, as diff and cmp have it.
  if (command == "diff") return 2;
  // Otherwise a success becomes kExitBad and a status that already reports failure is kept.
  return status == sfxpack::kExitOk ? sfxpack::kExitBad : status;
}

}  // namespace

namespace sfxpack {

// Every message goes to stderr behind "sfxpack: ", and the given status comes back so a caller can
// return Fail(...) in one step.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "sfxpack: %s\n", message.c_str());
  return status;
}

}  // namespace sfxpack

int main(int argc, char** argv) {
  // With no command the usage goes to stderr, as for any other usage error.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return sfxpack::kExitUsage;
  }
  // Called before any command runs, so SIGINT and SIGTERM are blocked here before any other thread
  // exists, as CatchInterrupts requires.
  sfxpack::CatchInterrupts();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  // The command's status passes through the check on standard output, which can turn a success
  // into a failure.
  return CheckStandardOutput(command, Run(command, args));
}
