// The shared file-call table on the emulated device, its device-only rows
// included; the conformance suite runs the same table under Wine.
#include <gtest/gtest.h>

#include "win32/file_table.h"
#include "win32/file_table_runner.h"

namespace {

class FileTable : public testing_support::FileTableTest {};

TEST_F(FileTable, EveryRowAsTheDeviceAnswers) { RunRows(file_table::Rows()); }

}  // namespace
