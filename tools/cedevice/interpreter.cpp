// The ELF headers of a device program, and the qemu that runs it.
#include "cedevice/interpreter.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace cedevice {

namespace {

// ELF p_type of the program header that names the dynamic loader, PT_INTERP in the ELF standard.
constexpr unsigned kPtInterp = 3;
// e_machine values from the ELF standard, the only machines QemuName and HostRuns know by number.
constexpr unsigned kEm386 = 3, kEmMips = 8, kEmPpc = 20, kEmPpc64 = 21,
                   kEmArm = 40, kEmSh = 42, kEmX8664 = 62, kEmAarch64 = 183,
                   kEmRiscv = 243;

// Reads `size` bytes at `offset`; false past the end.
bool ReadAt(std::ifstream& in, uint64_t offset, size_t size,
            std::vector<unsigned char>* out) {
  // Zero-fills first, so a short read leaves zeros behind rather than bytes from an earlier call.
  out->assign(size, 0);
  // Clears the eof and fail bits left by an earlier short read, without which seekg and read would
  // do nothing on the reused stream.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out->data()),
          static_cast<std::streamsize>(size));
  // gcount tells a partial read from a full one; e.g. asking 64 bytes of a 40-byte file gets 40
  // and returns false.
  return in.gcount() == static_cast<std::streamsize>(size);
}

// Reads unsigned integers of 1 to 8 bytes out of a header buffer in the file's byte order; it
// keeps a reference, so the vector must outlive it.
class Fields {
 public:
  Fields(const std::vector<unsigned char>& bytes, bool little_endian)
      : bytes_(bytes), little_endian_(little_endian) {}
  uint64_t Get(size_t at, size_t size) const {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
      // Builds the value most significant byte first: little-endian walks from the last byte back,
      // so bytes 34 12 (little) and 12 34 (big) both give 0x1234 at size 2.
      const size_t k = little_endian_ ? size - 1 - i : i;
      value = (value << 8) | bytes_[at + k];
    }
    return value;
  }

 private:
  const std::vector<unsigned char>& bytes_;
  bool little_endian_;
};

// qemu's name for a machine, as its user-mode programs are called.
std::string QemuName(const ElfMachine& m) {
  const bool le = m.little_endian;
  switch (m.machine) {
    case kEm386:
      return "i386";
    case kEmX8664:
      return "x86_64";
    case kEmArm:
      return le ? "arm" : "armeb";
    case kEmAarch64:
      return le ? "aarch64" : "aarch64_be";
    case kEmMips:
      // MIPS and RISC-V share one e_machine across widths, so the ELF class picks the name.
      return m.bits == 64 ? (le ? "mips64el" : "mips64")
                          : (le ? "mipsel" : "mips");
    case kEmSh:
      return le ? "sh4" : "sh4eb";
    case kEmPpc:
      return "ppc";
    case kEmPpc64:
      return le ? "ppc64le" : "ppc64";
    case kEmRiscv:
      return m.bits == 64 ? "riscv64" : "riscv32";
    default:
      // An empty name tells FindInterpreter that qemu has no user-mode program for this machine.
      return "";
  }
}

// The host's kernel runs programs for its own machine, and x86-64 those
// of 32-bit x86.
bool HostRuns(const ElfMachine& host, const ElfMachine& m) {
  // Machine, width and byte order must all match; e.g. a big-endian ARM program on a little-endian
  // ARM host goes to qemu.
  if (m.machine == host.machine && m.bits == host.bits &&
      m.little_endian == host.little_endian) {
    return true;
  }
  return host.machine == kEmX8664 && m.machine == kEm386;
}

bool Executable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

std::string OnPath(const std::string& name) {
  // A name holding a slash is a path, checked as given and not searched for, as a shell does.
  if (name.find('/') != std::string::npos) return Executable(name) ? name : "";
  const char* path = std::getenv("PATH");
  // Without PATH, a fixed list of the usual directories is searched.
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The `<=` lets the entry after the last colon be tried, and an empty entry, as from a trailing
  // colon, stands for the current directory, as POSIX has it.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (Executable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

// Where the target's loader lies below /usr, as Debian's cross
// toolchains keep their libraries (/usr/arm-linux-gnueabi/lib/...).
std::string LibraryRootOf(const std::string& loader) {
  // Takes the first directory right below /usr, in readdir order, that holds a readable copy of
  // the loader at the same absolute path; e.g. /lib/ld-linux.so.3 found as
  // /usr/arm-linux-gnueabi/lib/ld-linux.so.3 gives /usr/arm-linux-gnueabi.
  DIR* usr = ::opendir("/usr");
  if (usr == nullptr) return "";
  std::string found;
  while (const dirent* entry = ::readdir(usr)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string root = "/usr/" + name;
    if (::access((root + loader).c_str(), R_OK) == 0) {
      found = root;
      break;
    }
  }
  ::closedir(usr);
  return found;
}

}  // namespace

bool ReadElfMachine(const std::string& path, ElfMachine* out,
                    std::string* error) {
  *out = ElfMachine{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> header;
  // A readable file that is too short or not ELF is no error: true with elf still false lets the
  // caller hand it to the host as it is.
  if (!ReadAt(in, 0, 64, &header)) return true;  // too short for ELF
  // The magic is split into two literals because "\x7fELF" would be read as one longer hex escape.
  if (std::memcmp(header.data(),
                  "\x7f"
                  "ELF",
                  4) != 0)
    return true;
  // EI_CLASS is 1 for 32-bit and 2 for 64-bit, EI_DATA 1 for little and 2 for big endian; any
  // other value leaves the file treated as not ELF.
  const unsigned cls = header[4];
  const unsigned data = header[5];
  if ((cls != 1 && cls != 2) || (data != 1 && data != 2)) return true;
  out->elf = true;
  out->bits = cls == 1 ? 32 : 64;
  out->little_endian = data == 1;
  const Fields f(header, out->little_endian);
  // e_machine sits at offset 18 in both classes; the later fields move because e_entry, e_phoff
  // and e_shoff are 8 bytes wide in 64-bit files.
  out->machine = static_cast<unsigned>(f.Get(18, 2));
  const bool wide = out->bits == 64;
  const uint64_t phoff = wide ? f.Get(32, 8) : f.Get(28, 4);
  out->flags = static_cast<unsigned>(wide ? f.Get(48, 4) : f.Get(36, 4));
  const uint64_t phentsize = wide ? f.Get(54, 2) : f.Get(42, 2);
  const uint64_t phnum = wide ? f.Get(56, 2) : f.Get(44, 2);
  // Entries smaller than an ELF program header cannot hold the fields read below, so the loader
  // stays empty as for a static program.
  if (phentsize < (wide ? 40u : 32u)) return true;
  for (uint64_t i = 0; i < phnum; ++i) {
    std::vector<unsigned char> ph;
    // A truncated table ends the search quietly, leaving loader empty.
    if (!ReadAt(in, phoff + i * phentsize, phentsize, &ph)) break;
    const Fields p(ph, out->little_endian);
    if (p.Get(0, 4) != kPtInterp) continue;
    // p_offset and p_filesz; in 64-bit headers p_flags comes second, which moves p_offset to 8.
    const uint64_t offset = wide ? p.Get(8, 8) : p.Get(4, 4);
    const uint64_t size = wide ? p.Get(32, 8) : p.Get(16, 4);
    std::vector<unsigned char> text;
    // A zero or oversized interpreter string is left unread, and 4096 caps what one header can
    // make this allocate.
    if (size == 0 || size > 4096 || !ReadAt(in, offset, size, &text)) break;
    out->loader.assign(text.begin(), text.end());
    // Drops the terminating NUL bytes; e.g. "/lib/ld-linux.so.3" with its NUL, size 19, becomes 18
    // characters.
    out->loader.erase(out->loader.find_last_not_of('\0') + 1);
    break;
  }
  return true;
}

bool FindInterpreter(const std::string& program, const std::string& named,
                     Interpreter* out, std::string* error) {
  *out = Interpreter{};
  ElfMachine target, host;
  // An unreadable program is the only error at this point; a non-ELF one goes on.
  if (!ReadElfMachine(program, &target, error)) return false;
  std::string ignored;
  // The host is described by this running program's own ELF headers; if they cannot be read, no
  // qemu is chosen and the host tries the program.
  const bool host_known =
      ReadElfMachine("/proc/self/exe", &host, &ignored) && host.elf;
  if (named.empty()) {
    // Not ELF (a script, a damaged file): the host tries it as it is and
    // reports what it makes of it.
    if (!target.elf || !host_known || HostRuns(host, target)) return true;
    const std::string qemu = QemuName(target);
    if (qemu.empty()) {
      *error = program + " is a program for machine " +
               std::to_string(target.machine) +
               ", which this host cannot run and qemu does not emulate";
      return false;
    }
    // The dynamic qemu-NAME is preferred, then the -static build.
    out->program = OnPath("qemu-" + qemu);
    if (out->program.empty()) out->program = OnPath("qemu-" + qemu + "-static");
    if (out->program.empty()) {
      *error = program + " is a " + std::to_string(target.bits) + "-bit " +
               qemu + " program: no qemu-" + qemu +
               " on PATH to run it (Debian: qemu-user), or name one with "
               "--interpreter";
      return false;
    }
  } else {
    // A named interpreter is only looked up on PATH, not checked against the target's machine.
    out->program = OnPath(named);
    if (out->program.empty()) {
      *error = "--interpreter " + named + ": not an executable program";
      return false;
    }
  }
  // A static program, or a host that has the target's libraries where its
  // loader looks (or a QEMU_LD_PREFIX of the user's), needs no root.
  const char* prefix = std::getenv("QEMU_LD_PREFIX");
  if (target.loader.empty() || (prefix && *prefix) ||
      ::access(target.loader.c_str(), R_OK) == 0) {
    return true;
  }
  // Reached for a dynamic program whose loader the host lacks at its absolute path with no
  // QEMU_LD_PREFIX set, whether qemu was found or named; the root found is what QEMU_LD_PREFIX
  // would be.
  out->library_root = LibraryRootOf(target.loader);
  if (out->library_root.empty()) {
    *error = program + " needs the loader " + target.loader +
             ", which is neither on this host nor below /usr/*/ (Debian: "
             "the cross toolchain's libc, e.g. libc6-armel-cross), and "
             "QEMU_LD_PREFIX is not set";
    return false;
  }
  return true;
}

}  // namespace cedevice
