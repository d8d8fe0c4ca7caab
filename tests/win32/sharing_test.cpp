// Sharing on the device across programs: a file held open by another
// device program, and a running program's own file. Handles within one
// program are in the table shared with Wine (file_table.h).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "device/spawn.h"
#include "support/run_process.h"
#include "win32/file_table.h"
#include "win32/win32_fixture.h"

namespace {

using testing_support::kSentinel;

const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;

// The sharing rows of the table shared with Wine: one handle held, then a
// second open.
std::vector<file_table::Row> ShareRows() {
  std::vector<file_table::Row> rows;
  for (const file_table::Row& row : file_table::Rows()) {
    if (row.call == file_table::Call::kOpenWhileHeld &&
        row.disposition == OPEN_EXISTING) {
      rows.push_back(row);
    }
  }
  return rows;
}

std::string Letters(DWORD bits, DWORD read, DWORD write) {
  std::string s;
  if (bits & read) s += 'r';
  if (bits & write) s += 'w';
  return s.empty() ? "-" : s;
}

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

TEST_F(SharingTest, AFileHeldByAnotherProgram) {
  for (const file_table::Row& c : ShareRows()) {
    const std::string held =
        Letters(c.held_access, R, W) + "|" + Letters(c.held_share, SR, SW);
    SCOPED_TRACE(held + " then " + Letters(c.access, R, W) + "/" +
                 Letters(c.share, SR, SW));
    auto holder = StartHolder("\\DIR\\file.txt|" + held);
    ASSERT_EQ(holder->ReadLine(), "open 0");
    HANDLE second = CreateFileW(u"\\dir\\file.txt", c.access, c.share, NULL,
                                OPEN_EXISTING, 0, NULL);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.device.ok == TRUE);
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    EXPECT_FALSE(DeleteFileW(u"\\dir\\file.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(holder->Finish(), 0);
  }
  // Released with the program's end.
  EXPECT_TRUE(DeleteFileW(u"\\dir\\file.txt"));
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

TEST_F(SharingTest, ARunningProgramsOwnFile) {
  auto holder = StartHolder("");
  ASSERT_EQ(holder->ReadLine(), "ready 0");
  struct {
    DWORD access, share;
    bool opens;
  } opens[] = {{R, SR, true},
               {R, SR | SW, true},
               {R, 0, false},
               {W, SR, false},
               {W, SR | SW, false}};
  for (const auto& o : opens) {
    SetLastError(kSentinel);
    HANDLE h = CreateFileW(u"\\bin\\HOLDER.EXE", o.access, o.share, NULL,
                           OPEN_EXISTING, 0, NULL);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, o.opens) << o.access << "/" << o.share;
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
  // Refused as such, not as a sharing conflict.
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileW(u"\\bin\\holder.exe"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(
      CreateFileW(u"\\bin\\holder.exe", W, 0, NULL, CREATE_ALWAYS, 0, NULL),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(holder->Finish(), 0);
  EXPECT_TRUE(DeleteFileW(u"\\bin\\holder.exe"));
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
