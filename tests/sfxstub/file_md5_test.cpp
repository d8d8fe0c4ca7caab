// ComputeFileMd5: files on the device, unreadable ones, and md5sum.
#include <gtest/gtest.h>

#include <random>

#include "device/fault_device.h"
#include "sfxstub/package_fixture.h"
#include "support/run_process.h"

namespace {

class FileMd5Test : public testing_support::TempDeviceTest {};

TEST_F(FileMd5Test, AgreesWithMd5sumOnFilesOfManySizes) {
  // A fixed seed gives the same data on each run, so a mismatch can be reproduced.
  std::mt19937 random(1321);
  CSfxArchive archive;
  // The sizes sit on both sides of MD5's 64-byte block and of the 55/56-byte point where padding
  // spills into another block, as well as several powers of two.
  for (size_t size : {0, 1, 55, 56, 63, 64, 65, 1023, 1024, 1025, 4096, 65535,
                      65536, 65537, 200001}) {
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(random());
    WriteHost("r.bin", data);
    const auto md5sum =
        testing_support::RunProcess({"/usr/bin/md5sum", Host("r.bin")});
    ASSERT_EQ(md5sum.exit_code, 0);
    const std::u16string computed =
        archive.ComputeFileMd5(CString(u"\\r.bin")).GetString();
    // md5sum's line starts with the 32 lowercase hex digits, so the text computed here must be
    // lowercase hex.
    EXPECT_EQ(std::string(computed.begin(), computed.end()),
              md5sum.out.substr(0, 32))
        << size;
  }
}

TEST_F(FileMd5Test, UnreadableFilesGiveTheEmptyText) {
  WriteHost("f.bin", std::string(5000, 'x'));
  CSfxArchive archive;
  EXPECT_TRUE(archive.ComputeFileMd5(CString(u"\\none")).IsEmpty());
  device::FaultDevice faults(host_.get());
  Install(&faults);
  faults.FailNth(device::Op::kRead, 1, device::Status::kIoError);
  // A failed read gives the empty text, not a digest of part of the file.
  EXPECT_TRUE(archive.ComputeFileMd5(CString(u"\\f.bin")).IsEmpty());
  // The fault fires once, so the next call reads the whole file and returns 32 characters.
  EXPECT_EQ(archive.ComputeFileMd5(CString(u"\\f.bin")).GetLength(), 32);
}

}  // namespace
