// FileExists and ForceDeleteFile.
#include <gtest/gtest.h>

#include "device/fault_device.h"
#include "helpers/helpers.h"
#include "support/temp_device.h"

namespace {

class HelpersTest : public testing_support::TempDeviceTest {};

TEST_F(HelpersTest, FileExistsFindsFilesAndDirectories) {
  WriteHost("dir/a.txt", "a");
  EXPECT_TRUE(FileExists(u"\\dir\\a.txt"));
  // The lookup ignores case.
  EXPECT_TRUE(FileExists(u"\\DIR\\A.TXT"));
  EXPECT_TRUE(FileExists(u"\\dir"));
  EXPECT_FALSE(FileExists(u"\\dir\\b.txt"));
  EXPECT_FALSE(FileExists(u"\\none\\b.txt"));
  // A path ending in a backslash and an empty path are both not found.
  EXPECT_FALSE(FileExists(u"\\dir\\"));
  EXPECT_FALSE(FileExists(u""));
  // The search is closed again: the directory can go at once.
  EXPECT_TRUE(DeleteFileW(u"\\dir\\a.txt"));
  EXPECT_TRUE(FileExists(u"\\dir"));
  EXPECT_TRUE(RemoveDirectoryW(u"\\dir"));
}

TEST_F(HelpersTest, ForceDeleteFileClearsReadOnlyFirst) {
  WriteHost("ro.txt", "x");
  MakeReadOnly("ro.txt");
  // A plain delete refuses a read-only file; ForceDeleteFile clears the flag and then deletes.
  EXPECT_FALSE(DeleteFileW(u"\\ro.txt"));
  EXPECT_TRUE(ForceDeleteFile(u"\\ro.txt"));
  EXPECT_FALSE(Exists("ro.txt"));
  // Once the file is gone, a second call returns false.
  EXPECT_FALSE(ForceDeleteFile(u"\\ro.txt"));
}

TEST_F(HelpersTest, ForceDeleteFileDeletesOnlyAfterTheAttributeReset) {
  WriteHost("a.txt", "x");
  device::FaultDevice faults(host_.get());
  Install(&faults);
  faults.FailNth(device::Op::kSetAttributes, 1, device::Status::kAccessDenied);
  EXPECT_FALSE(ForceDeleteFile(u"\\a.txt"));
  // Once the attribute reset fails, no delete is even attempted.
  EXPECT_EQ(faults.calls(device::Op::kDelete), 0);
  EXPECT_TRUE(Exists("a.txt"));
  // This time the reset succeeds but the delete fails, so the file stays.
  faults.FailNth(device::Op::kDelete, 1, device::Status::kSharingViolation);
  EXPECT_FALSE(ForceDeleteFile(u"\\a.txt"));
  EXPECT_TRUE(Exists("a.txt"));
  // With no fault left, the reset and the delete both succeed.
  EXPECT_TRUE(ForceDeleteFile(u"\\a.txt"));
  EXPECT_FALSE(Exists("a.txt"));
}

}  // namespace
