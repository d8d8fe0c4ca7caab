// StartProgram and EndProgram.
#include "device/spawn.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "device/runner_link.h"
#include "device/utf.h"

extern char** environ;

namespace device {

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
  std::string argument = Utf16ToUtf8Lossy(command_line);
  std::string path = host;
  char* argv[] = {path.data(), argument.data(), nullptr};
  pid_t child = -1;
  if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) !=
      0) {
    return Status::kAccessDenied;
  }
  SendEvent({"spawned", std::to_string(child)});
  *pid = child;
  return Status::kOk;
}

void EndProgram(int exit_code) {
  SendEvent({"exit", std::to_string(exit_code)});
  std::fflush(nullptr);
  ::_exit(exit_code);
}

}  // namespace device
