// Which program, if any, runs a device's programs on this host: a device
// built for another machine (the ARM devices' programs on an x86-64 host)
// runs under qemu in user mode, found here from the program file itself,
// so that nothing depends on the kernel's binfmt_misc registrations.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_INTERPRETER_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_INTERPRETER_H_

#include <string>

namespace cedevice {

struct Interpreter {
  std::string program;       // empty: the host runs the program itself
  std::string library_root;  // the target's libraries, for QEMU_LD_PREFIX
};

// What an ELF file says of the machine it is for.
struct ElfMachine {
  bool elf = false;
  int bits = 0;  // 32 or 64
  bool little_endian = true;
  unsigned machine = 0;  // e_machine
  unsigned flags = 0;    // e_flags
  std::string loader;    // PT_INTERP, empty for a static program
};

// Reads the headers of the file at `path`; false with `error` set when it
// cannot be read. A file that is not ELF gives `elf` false.
bool ReadElfMachine(const std::string& path, ElfMachine* out,
                    std::string* error);

// The interpreter for the device program at `program` (a host path).
// `named` (--interpreter) is used as given; otherwise a program for this
// host's machine needs none, and one for another machine gets qemu for it
// from PATH, with the root of its libraries where the host lacks its
// loader. False with `error` set when the program cannot run here.
bool FindInterpreter(const std::string& program, const std::string& named,
                     Interpreter* out, std::string* error);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_INTERPRETER_H_
