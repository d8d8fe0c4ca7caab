// A device in a temporary folder that the runtime and end-to-end tests
// drive through the cedevice tool, with its journal and a fast clock.
#ifndef SELFEXTRACT_TESTS_SUPPORT_CEDEVICE_FIXTURE_H_
#define SELFEXTRACT_TESTS_SUPPORT_CEDEVICE_FIXTURE_H_

#include <string>
#include <vector>

#include "support/json_lines.h"
#include "support/temp_folder.h"

namespace testing_support {

class CedeviceFixture : public TempFolderTest {
 protected:
  // Makes a fresh device at root_.
  void SetUp() override;

  // Every run: the device programs' standard error comes through cedevice,
  // and under the sanitizers it must stay free of their reports.
  ProcessResult Cedevice(std::vector<std::string> args,
                         const std::vector<std::string>& env = {});
  // The device, journal, clock and timeout options, then `extra`.
  std::vector<std::string> Common(const std::vector<std::string>& extra) const;
  // Runs a device program with the common options.
  ProcessResult RunOnDevice(const std::string& program,
                            const std::string& command_line,
                            const std::vector<std::string>& extra = {});

  std::vector<JsonValue> Journal() const;
  // The journal's events `ev`, of program `prog` when one is given.
  std::vector<JsonValue> Events(const std::string& ev,
                                const std::string& prog = "") const;
  bool OnDevice(const std::string& relative) const;

  std::string root_;
  std::string run_timeout_ = "60";  // seconds, as cedevice takes them
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SUPPORT_CEDEVICE_FIXTURE_H_
