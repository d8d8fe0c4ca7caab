// A fixture with a temporary host folder for the tests that run the tools,
// kept (and named) when the test fails; and small file and tool helpers.
#ifndef SELFEXTRACT_TESTS_SUPPORT_TEMP_FOLDER_H_
#define SELFEXTRACT_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace testing_support {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The host path of `name` in the folder.
  std::string Path(const std::string& name) const;
  // Writes `contents` to `name` in the folder, making its folders.
  void Write(const std::string& name, const std::string& contents) const;
  std::string dir_;
};

std::string FileText(const std::string& path);
// Runs the built program `tool` (sfxpack, cedevice) with `args`.
ProcessResult RunTool(const std::string& tool, std::vector<std::string> args,
                      const std::vector<std::string>& env = {});

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SUPPORT_TEMP_FOLDER_H_
