// FaultDevice: fails the chosen call of a kind, once or from then on.
#include "device/fault_device.h"

#include <gtest/gtest.h>

#include "support/temp_device.h"

namespace device {
namespace {

class FaultDeviceTest : public testing_support::TempDeviceTest {
 protected:
  DevicePath Path(const std::u16string& text) {
    DevicePath path;
    EXPECT_EQ(ParsePath(text, Wildcards::kReject, &path), Status::kOk);
    return path;
  }
};

TEST_F(FaultDeviceTest, FailsTheNthCallOnceOrFromThenOn) {
  WriteHost("a.txt", "x");
  FaultDevice faults(host_.get());
  FileInfo info;
  faults.FailNth(Op::kGetInfo, 2, Status::kIoError);
  EXPECT_EQ(faults.GetInfo(Path(u"\\a.txt"), &info), Status::kOk);
  EXPECT_EQ(faults.GetInfo(Path(u"\\a.txt"), &info), Status::kIoError);
  EXPECT_EQ(faults.GetInfo(Path(u"\\a.txt"), &info), Status::kOk);

  faults.FailNth(Op::kDelete, 1, Status::kAccessDenied, /*sticky=*/true);
  EXPECT_EQ(faults.DeleteFile(Path(u"\\a.txt")), Status::kAccessDenied);
  EXPECT_EQ(faults.DeleteFile(Path(u"\\a.txt")), Status::kAccessDenied);
  EXPECT_TRUE(Exists("a.txt"));
  EXPECT_EQ(faults.faults_fired(), 3);
  EXPECT_EQ(faults.calls(Op::kGetInfo), 3);
}

TEST_F(FaultDeviceTest, FailsReadsAndWritesOfOpenFiles) {
  WriteHost("a.txt", "hello");
  FaultDevice faults(host_.get());
  std::unique_ptr<File> file;
  bool existed;
  ASSERT_EQ(
      faults.Open(Path(u"\\a.txt"), kAccessRead | kAccessWrite, kShareRead,
                  Disposition::kOpenExisting, &file, &existed),
      Status::kOk);
  faults.FailNth(Op::kRead, 2, Status::kIoError);
  faults.FailNth(Op::kWrite, 1, Status::kDiskFull);
  char buffer[8];
  uint32_t done = 99;
  EXPECT_EQ(file->ReadAt(0, buffer, 5, &done), Status::kOk);
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(file->ReadAt(0, buffer, 5, &done), Status::kIoError);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file->WriteAt(0, "x", 1, &done), Status::kDiskFull);
  EXPECT_EQ(ReadHost("a.txt"), "hello");
}

TEST_F(FaultDeviceTest, ReportsTheFreeSpaceItWasGiven) {
  FaultDevice faults(host_.get());
  faults.SetFreeSpace(12345);
  uint64_t free_bytes = 0;
  EXPECT_EQ(faults.FreeSpace(Path(u"\\no\\such\\dir\\f"), &free_bytes),
            Status::kOk);
  EXPECT_EQ(free_bytes, 12345u);
}

}  // namespace
}  // namespace device
