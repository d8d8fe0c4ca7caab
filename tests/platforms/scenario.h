// A scenario that runs alike on every platform: what the device holds
// before, the package (its entries and delete list) or the program to run,
// and the input a user gives.
#ifndef SELFEXTRACT_TESTS_PLATFORMS_SCENARIO_H_
#define SELFEXTRACT_TESTS_PLATFORMS_SCENARIO_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platforms {

inline constexpr char kPackage[] = "\\Temp\\setup.exe";
inline constexpr char kSweeper[] = "\\Windows\\sweeper.exe";
inline constexpr char kMarker[] =
    "_TMPFILE_209D9926_70DD_4b53_B7D6_2A833AD34DF0_";

// A file or folder the device holds before the run.
struct Existing {
  std::string path;  // relative to the device's root, with "/" (UTF-8)
  std::string contents;
  bool read_only = false;
  bool directory = false;
};

struct Entry {
  std::u16string name;
  std::string contents;
  bool bad_digest = false;   // stored digest of other contents
  bool zero_digest = false;  // not verified
};

struct Scenario {
  std::vector<Existing> existing;
  std::vector<Entry> entries;       // empty: no package, run sweeper
  std::string delete_list;          // Windows-1252
  std::string package = kPackage;   // where the package is put and run
  std::string command_line;         // for sweeper run by itself
  std::vector<std::string> inputs;  // --press/--key pairs, every platform
  // The device reports this many free bytes; only the emulated device can
  // be given a figure.
  std::optional<uint64_t> free_bytes;
  // For the Wine driver alone (its --screenshots).
  std::vector<std::string> driver_options;
};

}  // namespace platforms

#endif  // SELFEXTRACT_TESTS_PLATFORMS_SCENARIO_H_
