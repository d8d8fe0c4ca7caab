// StartProgram and EndProgram.
#include "device/spawn.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "device/runner_link.h"
#include "device/utf.h"

extern char** environ;

namespace device {

// When the environment variable named by kInterpreterEnv is set and non-empty, the interpreter is
// run with the program path as its first argument. Otherwise the program runs directly. Either way
// the whole command line goes as one argument, unsplit.
std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::string& command_line) {
  const char* interpreter = std::getenv(kInterpreterEnv);
  if (interpreter == nullptr || *interpreter == '\0') {
    return {program, command_line};
  }
  return {interpreter, program, command_line};
}

Status StartProgram(Device& device, const DevicePath& program,
                    const std::u16string& command_line, int* pid) {
  std::string host;
  if (Status s = device.HostPathOf(program, &host); s != Status::kOk) return s;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Status::kNotFound;
  }
  // The device runs any program file; the host wants the execute bit.
  if ((st.st_mode & S_IXUSR) == 0) ::chmod(host.c_str(), st.st_mode | 0111);
  std::vector<std::string> command =
      ProgramCommand(host, Utf16ToUtf8Lossy(command_line));
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  // posix_spawn takes argv[0] as a path without searching PATH, so the interpreter must be given
  // as a path. Any spawn failure is reported as kAccessDenied.
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) !=
      0) {
    return Status::kAccessDenied;
  }
  // The runner hears of the child's pid before the caller gets it.
  SendEvent(protocol::Spawned{child});
  *pid = child;
  return Status::kOk;
}

// _exit skips atexit handlers and static destructors, so stdio buffers are flushed by hand.
// Destructors such as SharedState's do not run either.
void EndProgram(int exit_code) {
  SendEvent(protocol::Exit{exit_code});
  std::fflush(nullptr);
  ::_exit(exit_code);
}

}  // namespace device
