// The host entry of every device program: attaches the process to its
// device, then runs the program's WinMain with the command line that its
// starter gave (argv[1], UTF-8), as the platform passes it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "device/process.h"
#include "device/spawn.h"
#include "device/utf.h"

int main(int argc, char** argv) {
  const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
  const char* name = slash ? slash + 1 : (argc > 0 ? argv[0] : "program");
  std::string error;
  if (!device::AttachProgram(argc > 1 ? argv[1] : "", &error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return device::kExitCannotStart;
  }
  auto command_line = device::Utf8ToUtf16(argc > 1 ? argv[1] : "");
  if (!command_line) {
    std::fprintf(stderr, "%s: the command line is not valid UTF-8\n", name);
    return device::kExitCannotStart;
  }
  device::EndProgram(WinMain(nullptr, nullptr, command_line->data(), 1));
}
