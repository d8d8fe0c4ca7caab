// FaultDevice: fails the chosen call of a kind, or the Nth call of any
// kind, once or from then on, and tells what each fault hit.
#include "device/fault_device.h"

#include <gtest/gtest.h>

#include "support/temp_device.h"

namespace device {
namespace {

// Path parses with wildcards rejected and records a failure if the parse does not succeed.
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
  // Only the second GetInfo fails; the rule is not sticky, so the third succeeds.
  faults.FailNth(Op::kGetInfo, 2, Status::kIoError);
  EXPECT_EQ(faults.GetInfo(Path(u"\\a.txt"), &info), Status::kOk);
  EXPECT_EQ(faults.GetInfo(Path(u"\\a.txt"), &info), Status::kIoError);
  EXPECT_EQ(faults.GetInfo(Path(u"\\a.txt"), &info), Status::kOk);

  // A sticky rule fails every delete from the first one on, and the file stays.
  faults.FailNth(Op::kDelete, 1, Status::kAccessDenied, /*sticky=*/true);
  EXPECT_EQ(faults.DeleteFile(Path(u"\\a.txt")), Status::kAccessDenied);
  EXPECT_EQ(faults.DeleteFile(Path(u"\\a.txt")), Status::kAccessDenied);
  EXPECT_TRUE(Exists("a.txt"));
  // Three faults fired: one GetInfo and two deletes. The kGetInfo count of 3 includes the call
  // that failed.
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
  // Rules for different kinds count separately: the second read and the first write fail.
  faults.FailNth(Op::kRead, 2, Status::kIoError);
  faults.FailNth(Op::kWrite, 1, Status::kDiskFull);
  char buffer[8];
  uint32_t done = 99;
  EXPECT_EQ(file->ReadAt(0, buffer, 5, &done), Status::kOk);
  EXPECT_EQ(done, 5u);
  // A failed read sets done to 0, replacing the 5 left from the last read.
  EXPECT_EQ(file->ReadAt(0, buffer, 5, &done), Status::kIoError);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file->WriteAt(0, "x", 1, &done), Status::kDiskFull);
  // The failed write never reaches the host file.
  EXPECT_EQ(ReadHost("a.txt"), "hello");
}

TEST_F(FaultDeviceTest, TheNthCallOfAnyKindAndWhatEachFaultHit) {
  WriteHost("a.txt", "hello");
  FaultDevice faults(host_.get());
  faults.LogCalls();
  // FailNthCall counts calls of every kind together. GetInfo is call 1, Open is call 2 and the
  // read is call 3, and the rule is sticky, so the delete fails as well.
  faults.FailNthCall(3, Status::kIoError, /*sticky=*/true);
  FileInfo info;
  std::unique_ptr<File> file;
  bool existed;
  char buffer[8];
  uint32_t done = 99;
  EXPECT_EQ(faults.GetInfo(Path(u"\\a.txt"), &info), Status::kOk);
  ASSERT_EQ(faults.Open(Path(u"\\A.TXT"), kAccessRead, kShareRead,
                        Disposition::kOpenExisting, &file, &existed),
            Status::kOk);
  // The third call, a read of the open file, and every one after it.
  EXPECT_EQ(file->ReadAt(0, buffer, 5, &done), Status::kIoError);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(faults.DeleteFile(Path(u"\\a.txt")), Status::kIoError);
  EXPECT_TRUE(Exists("a.txt"));

  // The log keeps each path as it was given, case included. The read is logged under the path its
  // file was opened with.
  const std::pair<Op, std::u16string> expected_log[] = {
      {Op::kGetInfo, u"\\a.txt"},
      {Op::kOpen, u"\\A.TXT"},
      {Op::kRead, u"\\A.TXT"},
      {Op::kDelete, u"\\a.txt"},
  };
  const auto log = faults.call_log();
  ASSERT_EQ(log.size(), std::size(expected_log));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].op, expected_log[i].first) << i;
    EXPECT_EQ(log[i].path, expected_log[i].second) << i;
  }
  const auto fired = faults.fired();
  // fired holds only the calls that failed, in order.
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].op, Op::kRead);
  EXPECT_EQ(fired[1].op, Op::kDelete);
  EXPECT_EQ(faults.total_calls(), 4);

  // A rule by kind and one by number count the same calls; either fires.
  FaultDevice both(host_.get());
  // The second GetInfo is also call 2 and meets the kind rule first. The third GetInfo is call 3
  // and meets the number rule. Neither rule is sticky, so the fourth call succeeds.
  both.FailNth(Op::kGetInfo, 2, Status::kAccessDenied);
  both.FailNthCall(3, Status::kIoError);
  EXPECT_EQ(both.GetInfo(Path(u"\\a.txt"), &info), Status::kOk);
  EXPECT_EQ(both.GetInfo(Path(u"\\a.txt"), &info), Status::kAccessDenied);
  EXPECT_EQ(both.GetInfo(Path(u"\\a.txt"), &info), Status::kIoError);
  EXPECT_EQ(both.GetInfo(Path(u"\\a.txt"), &info), Status::kOk);
  EXPECT_EQ(both.faults_fired(), 2);
}

TEST_F(FaultDeviceTest, ReportsTheFreeSpaceItWasGiven) {
  FaultDevice faults(host_.get());
  // The value set here is reported for any path, even a folder that does not exist.
  faults.SetFreeSpace(12345);
  uint64_t free_bytes = 0;
  EXPECT_EQ(faults.FreeSpace(Path(u"\\no\\such\\dir\\f"), &free_bytes),
            Status::kOk);
  EXPECT_EQ(free_bytes, 12345u);
}

}  // namespace
}  // namespace device
