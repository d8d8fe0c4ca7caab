// The shared file-call table on the emulated device; the conformance suite
// runs the same table under Wine.
#include <gtest/gtest.h>

#include "support/temp_device.h"
#include "win32/file_table.h"

namespace {

class FileTable : public testing_support::TempDeviceTest {};

TEST_F(FileTable, EveryRowAsTheDeviceAnswers) {
  std::string report;
  for (const std::string& line : file_table::Run(false)) report += line + "\n";
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
