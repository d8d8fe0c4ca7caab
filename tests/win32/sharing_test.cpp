// Sharing on the device across programs beyond single calls: a held file's
// contents, holds that end with a killed program or refuse another one,
// and a program without its device. The single calls, a file held by
// another program and a running program's own file included, are rows of
// the shared table (file_table.h).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "device/spawn.h"
#include "support/run_process.h"
#include "win32/win32_fixture.h"

namespace {

using testing_support::kSentinel;

const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;

class SharingTest : public testing_support::Win32TreeTest {
 protected:
  // Copies the holder program onto the device and starts it there.
  std::unique_ptr<testing_support::RunningProcess> StartHolder(
      const std::string& command_line) {
    MakeDir("bin");
    std::filesystem::copy_file(
        testing_support::HelperDir() + "/holder", Host("bin/holder.exe"),
        std::filesystem::copy_options::overwrite_existing);
    return std::make_unique<testing_support::RunningProcess>(
        device::ProgramCommand(Host("bin/holder.exe"), command_line),
        std::vector<std::string>{"SELFEXTRACT_DEVICE=" + root_});
  }
};

TEST_F(SharingTest, CreateAlwaysOverAHeldFileLeavesItsContents) {
  HANDLE held =
      CreateFileW(u"\\dir\\file.txt", R, SR, NULL, OPEN_EXISTING, 0, NULL);
  SetLastError(kSentinel);
  EXPECT_EQ(
      CreateFileW(u"\\dir\\file.txt", W, SR, NULL, CREATE_ALWAYS, 0, NULL),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadHost("dir/file.txt"), "hello");
  CloseHandle(held);
}

// A program that ends without closing (a crash, a kill, the power) holds
// nothing: neither its file nor its own program file.
TEST_F(SharingTest, AProgramKilledHoldingAFileHoldsItNoMore) {
  auto holder = StartHolder("\\dir\\file.txt|rw|-");
  ASSERT_EQ(holder->ReadLine(), "open 0");
  SetLastError(kSentinel);
  EXPECT_EQ(
      CreateFileW(u"\\dir\\file.txt", R, SR | SW, NULL, OPEN_EXISTING, 0, NULL),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  ASSERT_EQ(::kill(holder->pid(), SIGKILL), 0);
  EXPECT_EQ(holder->Finish(), 128 + SIGKILL);
  HANDLE h =
      CreateFileW(u"\\dir\\file.txt", W, 0, NULL, OPEN_EXISTING, 0, NULL);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileW(u"\\dir\\file.txt"));
  EXPECT_TRUE(DeleteFileW(u"\\bin\\holder.exe"));
}

TEST_F(SharingTest, AnotherProgramIsRefusedAFileHeldHere) {
  HANDLE held =
      CreateFileW(u"\\dir\\file.txt", W, 0, NULL, OPEN_EXISTING, 0, NULL);
  auto holder = StartHolder("\\dir\\file.txt|r|rw");
  EXPECT_EQ(holder->ReadLine(), "failed 32");
  holder->Finish();
  CloseHandle(held);
}

TEST_F(SharingTest, AProgramRefusesToStartWithoutItsDevice) {
  const std::string helper = testing_support::HelperDir() + "/holder";
  auto none = testing_support::RunProcess(device::ProgramCommand(helper, ""),
                                          {"SELFEXTRACT_DEVICE="});
  EXPECT_EQ(none.exit_code, device::kExitCannotStart);
  EXPECT_NE(none.err.find("no device is configured"), std::string::npos)
      << none.err;
  // A device is named, but the program's file is not on it.
  auto elsewhere = testing_support::RunProcess(
      device::ProgramCommand(helper, ""), {"SELFEXTRACT_DEVICE=" + root_});
  EXPECT_EQ(elsewhere.exit_code, device::kExitCannotStart);
  EXPECT_NE(elsewhere.err.find("is not on the device"), std::string::npos)
      << elsewhere.err;
}

}  // namespace
