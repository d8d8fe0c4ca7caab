// One Wine for the whole conformance run, of one Windows architecture: a
// fresh prefix, a private X display (Xvfb) and a persistent wineserver, so
// each case only starts its programs. Drive C: is pointed at each case's
// device folder in turn.
#ifndef SELFEXTRACT_TESTS_WINE_WINE_SESSION_H_
#define SELFEXTRACT_TESTS_WINE_WINE_SESSION_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace testing_support {

// A Windows architecture under Wine: the loader and prefix kind it needs,
// and the mingw build whose programs (sfxstub.exe, sweeper.exe and the
// suite's driver.exe, watch.dll, file_table.exe) run there.
struct WinePlatform {
  std::string name;         // "x64" or "x86"
  std::string loader;       // empty when the build found none
  std::string winearch;     // WINEARCH of its prefix
  std::string windows_bin;  // the mingw build's bin folder
  std::string preset;       // the preset that builds it

  // The platform of that name, or null.
  static const WinePlatform* Named(const std::string& name);
  // What this machine or build lacks to run it, one line each.
  std::vector<std::string> Missing() const;
};

class WineSession {
 public:
  // The session of `platform`, started on first use (one per platform and
  // process); null with `why` set when it could not start.
  static WineSession* Get(const WinePlatform& platform, std::string* why);
  ~WineSession();

  // Makes `device` (a host folder) drive C: and runs the driver there with
  // `args`; the journal is written to `journal` (a host path).
  ProcessResult RunDriver(const std::string& device, const std::string& journal,
                          const std::vector<std::string>& args);
  // Makes `device` drive C: and runs the Windows program `exe` (a host
  // path) there with `args`.
  ProcessResult RunProgram(const std::string& device, const std::string& exe,
                           const std::vector<std::string>& args);
  // The host path of one of the tests' Windows programs (driver.exe,
  // file_table.exe) as the session keeps them.
  std::string ProgramPath(const std::string& name) const;
  // Files that Wine itself keeps on drive C:, left out of comparisons.
  static bool IsWineOwn(const std::string& lower_relative_path);
  // Makes a host path usable by the user that Wine runs as.
  void GiveToWine(const std::string& path) const;

 private:
  explicit WineSession(const WinePlatform& platform) : platform_(platform) {}
  bool Start(std::string* why);
  ProcessResult Wine(const std::vector<std::string>& argv) const;
  // `argv` as run for Wine (as another user when needed).
  std::vector<std::string> WineCommand(
      const std::vector<std::string>& argv) const;
  std::vector<std::string> WineEnvironment() const;

  const WinePlatform& platform_;
  std::string dir_;
  std::string prefix_;
  std::string display_;
  pid_t xvfb_ = -1;
  // A Wine program that lasts the session and keeps Wine's own processes
  // up between runs.
  std::unique_ptr<RunningProcess> holder_;
  bool as_nobody_ = false;
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_WINE_WINE_SESSION_H_
