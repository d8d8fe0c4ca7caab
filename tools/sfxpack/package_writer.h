// Writes a package from a plan: the stub's image, each entry's data, then
// the trailer, atomically; what verify would flag is said first, and
// delete items that could brick a device are refused. create and remover
// plan packages; this writes them.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_WRITER_H_
#define SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sfxpack {

struct PlannedEntry {
  std::string host;                  // the file to pack, or
  std::optional<std::string> bytes;  // the data itself
  std::u16string name;               // its device path
  uint64_t size = 0;
  bool own = false;  // made by sfxpack itself: not warned about
};

struct PackagePlan {
  const char* command = "create";  // for messages
  std::string output;
  std::string stub;    // empty: the installed stub for `target`
  std::string target;  // a name of kStubTargets; empty: "device"
  std::u16string root = u"\\";
  // Delete items in UTF-8, and where each came from ("" for the command
  // line) for messages.
  std::vector<std::string> deletes;
  std::vector<std::string> delete_sources;
  std::vector<PlannedEntry> entries;  // in the order of installation
  bool digests = true;
  bool quiet = false;
  bool allow_dangerous_deletes = false;
  // Pack names the device cannot create (what verify calls errors).
  bool allow_errors = false;
  std::vector<std::string> warnings;  // said before the package is written
  // Files read besides the stub and the entries (--previous packages, a
  // manifest, a receipt), which the output must not replace.
  std::vector<std::string> inputs;
};

// The targets whose stubs are installed with sfxpack, each in a folder of
// its own under ../lib/selfextract from sfxpack's folder; the first is the
// default.
inline constexpr const char* kStubTargets[] = {"device", "windows-x64",
                                               "windows-x86"};

// Why --stub STUB and --target TARGET cannot be taken as given, for a
// usage error; empty when they can.
std::string StubChoiceProblem(const std::string& stub,
                              const std::string& target);

// The installed stub for `target` (empty: the default); the device's may
// also stand beside sfxpack, as in a build tree. False with `error` naming
// where it was looked for.
bool InstalledStub(const std::string& target, std::string* stub,
                   std::string* error);

// The device name of an entry, checked against the format; false with
// `error` naming `text` and the cause.
bool DeviceName(const std::string& text, std::u16string* name,
                std::string* error);

// The exit status; failures are reported. An output of "-" is standard
// output, which gets the package's bytes and nothing else.
int WritePackage(PackagePlan& plan);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_WRITER_H_
