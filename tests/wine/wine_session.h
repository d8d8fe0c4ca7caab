// One Wine for the whole conformance run: a fresh prefix, a private X
// display (Xvfb) and a persistent wineserver, so each case only starts its
// programs. Drive C: is pointed at each case's device folder in turn.
#ifndef SELFEXTRACT_TESTS_WINE_WINE_SESSION_H_
#define SELFEXTRACT_TESTS_WINE_WINE_SESSION_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace testing_support {

class WineSession {
 public:
  // The session, started on first use; null with `why` set when Wine, the
  // X server, the driver or the Windows programs are missing or fail.
  static WineSession* Get(std::string* why);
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
  WineSession() = default;
  bool Start(std::string* why);
  ProcessResult Wine(const std::vector<std::string>& argv) const;
  // `argv` as run for Wine (as another user when needed).
  std::vector<std::string> WineCommand(
      const std::vector<std::string>& argv) const;
  std::vector<std::string> WineEnvironment() const;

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
