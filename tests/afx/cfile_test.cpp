// CFile as the digest reads it: read-only, unshared, small reads.
#include "afx/cfile.h"

#include <gtest/gtest.h>

#include "device/fault_device.h"
#include "support/temp_device.h"

namespace {

// Each test runs on a fresh temporary device from TempDeviceTest.
class CFileTest : public testing_support::TempDeviceTest {};

TEST_F(CFileTest, ReadsInBlocksAndThenZero) {
  std::string data(200000, '\0');
  // Multiplying by 31 makes neighbouring bytes differ, so a block read out of place fails the
  // comparison. 200000 is 195 blocks of 1024 plus 320 bytes, so the last read is a partial one.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  WriteHost("f.bin", data);
  CFile file;
  ASSERT_TRUE(file.Open(u"\\f.bin", CFile::modeRead | CFile::shareCompat));
  std::string read;
  char block[1024];
  for (UINT n; (n = file.Read(block, sizeof block)) != 0;)
    read.append(block, n);
  EXPECT_TRUE(read == data);
  // Once the end is reached, reads keep returning 0.
  EXPECT_EQ(file.Read(block, sizeof block), 0u);
  file.Close();
  // A large read goes around the buffer.
  CFile again;
  ASSERT_TRUE(again.Open(u"\\f.bin", 0));
  std::string whole(data.size() + 10, '\0');
  EXPECT_EQ(again.Read(whole.data(), 5), 5u);
  // The request asks for 200005 bytes but gets only the 199995 that remain after the first 5.
  EXPECT_EQ(again.Read(whole.data() + 5, static_cast<UINT>(whole.size() - 5)),
            data.size() - 5);
}

TEST_F(CFileTest, WhatCannotBeOpened) {
  WriteHost("f.bin", "x");
  CFile file;
  EXPECT_FALSE(file.Open(u"\\none.bin", 0));
  // The root is a folder and cannot be opened as a file.
  EXPECT_FALSE(file.Open(u"\\", 0));
  // The path is 260 characters, one backslash and 259 letters.
  const std::u16string long_path = u"\\" + std::u16string(259, u'a');
  EXPECT_FALSE(file.Open(long_path.c_str(), 0));
  // It shares nothing: a file held by a reader cannot be opened.
  HANDLE held = CreateFileW(u"\\f.bin", GENERIC_READ, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, 0, NULL);
  EXPECT_FALSE(file.Open(u"\\f.bin", 0));
  CloseHandle(held);
  ASSERT_TRUE(file.Open(u"\\f.bin", 0));
  // While CFile has the file open, another reader is refused too.
  EXPECT_EQ(CreateFileW(u"\\f.bin", GENERIC_READ, FILE_SHARE_READ, NULL,
                        OPEN_EXISTING, 0, NULL),
            INVALID_HANDLE_VALUE);
}

TEST_F(CFileTest, AReadErrorThrows) {
  WriteHost("f.bin", std::string(300000, 'x'));
  // FaultDevice wraps the test's host device and is installed in its place.
  device::FaultDevice faults(host_.get());
  Install(&faults);
  CFile file;
  ASSERT_TRUE(file.Open(u"\\f.bin", 0));
  // Only the second device read fails; the test relies on the reading loop reaching it before the
  // file runs out.
  faults.FailNth(device::Op::kRead, 2, device::Status::kIoError);
  char block[1024];
  EXPECT_THROW(
      for (;;) {
        if (file.Read(block, sizeof block) == 0) break;
      },
      CFileException);
}

}  // namespace
