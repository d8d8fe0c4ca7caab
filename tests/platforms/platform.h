// The platforms a scenario runs on: the emulated device of a build (x86-64,
// ARM) through cedevice, and Wine with a Windows build (x64, x86) through
// the test driver. Each makes the device folder from the scenario, puts the
// package built on its own stub there, runs it and reads what it left.
#ifndef SELFEXTRACT_TESTS_PLATFORMS_PLATFORM_H_
#define SELFEXTRACT_TESTS_PLATFORMS_PLATFORM_H_

#include <memory>
#include <string>
#include <vector>

#include "common/device_tree.h"
#include "platforms/scenario.h"
#include "support/json_lines.h"
#include "wine/wine_session.h"

namespace platforms {

struct Outcome {
  int exit_code = -1;  // cedevice's, or the driver's
  std::string output;  // what it printed
  std::vector<testing_support::JsonValue> events;
  // The device folder; the platform's own sweeper.exe and the package,
  // which differ between platforms by nature, have "sweeper.exe" and
  // "package" for their digest and size 0.
  tools::DeviceTree tree;
};

class Platform {
 public:
  virtual ~Platform() = default;
  const std::string& name() const { return name_; }
  // The build's sfxstub.exe and sweeper.exe.
  const std::string& bin() const { return bin_; }
  // Whether the device can be given a figure of free bytes.
  virtual bool LimitsFreeSpace() const = 0;
  // What this machine or the builds lack to run it, one line each.
  virtual std::vector<std::string> Missing() const = 0;
  // Makes the device of `s` in the folder `work`. Every platform's device
  // is made before any runs: a file being written when another thread
  // starts a program stays open in that program, and could not run.
  virtual void Prepare(const Scenario& s, const std::string& work) = 0;
  // Runs `s` on the device Prepare made in `work` (left for a look);
  // false with `error` when the run itself could not be made.
  virtual bool Run(const Scenario& s, const std::string& work, Outcome* out,
                   std::string* error) = 0;

 protected:
  Platform(std::string name, std::string bin)
      : name_(std::move(name)), bin_(std::move(bin)) {}

 private:
  std::string name_;
  std::string bin_;
};

// The emulated device with the programs of `bin`, run by this build's
// cedevice; a restart request returns, as on desktop Windows.
std::unique_ptr<Platform> MakeEmulatedDevice(const std::string& name,
                                             const std::string& bin);
// Wine of one Windows architecture with its build's programs.
std::unique_ptr<Platform> MakeWine(const testing_support::WinePlatform& wine);

// The package of `s`'s entries and delete list on the stub at `stub`.
std::string BuildPackage(const Scenario& s, const std::string& stub);

// Makes the device folder `root` hold what `s` says is there before, and
// the package (or, for a scenario without entries, the sweeper) of `bin`.
void PrepareDevice(const Scenario& s, const std::string& root,
                   const std::string& bin);

// The host path of a device path below `root`.
std::string HostPathOf(const std::string& root, const std::string& device_path);

}  // namespace platforms

#endif  // SELFEXTRACT_TESTS_PLATFORMS_PLATFORM_H_
