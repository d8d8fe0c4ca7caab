// Sharing on the device: handles in this process, a file held open by
// another device program, and a running program's own file.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_process.h"
#include "win32/win32_fixture.h"

namespace {

using testing_support::kSentinel;

const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;

struct ShareCase {
  DWORD held_access, held_share;
  DWORD access, share;
  bool opens;
};

const ShareCase kShareCases[] = {
    {R, SR, R, SR, true},
    {R, SR, R, SR | SW, true},
    {R, SR, R, 0, false},        // would deny the reader already there
    {R, SR, W, SR | SW, false},  // the holder does not share writing
    {R, SR | SW, W, SR | SW, true},
    {R, SR | SW, W, SR, true},   // denying writes is fine: nobody writes
    {W, SR | SW, R, SR, false},  // would deny the writer already there
    {W, SR | SW, R, SR | SW, true},
    {W, 0, R, SR | SW, false},
    {W, SW, W, SW, true},
    {R | W, SR | SW, R | W, SR | SW, true},
};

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
        std::vector<std::string>{Host("bin/holder.exe"), command_line},
        std::vector<std::string>{"SELFEXTRACT_DEVICE=" + root_});
  }
};

TEST_F(SharingTest, HandlesInThisProcess) {
  for (const ShareCase& c : kShareCases) {
    SCOPED_TRACE(Letters(c.held_access, R, W) + "/" +
                 Letters(c.held_share, SR, SW) + " then " +
                 Letters(c.access, R, W) + "/" + Letters(c.share, SR, SW));
    HANDLE held = CreateFileW(u"\\dir\\file.txt", c.held_access, c.held_share,
                              NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SetLastError(kSentinel);
    HANDLE second = CreateFileW(u"\\dir\\file.txt", c.access, c.share, NULL,
                                OPEN_EXISTING, 0, NULL);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(),
              c.opens ? DWORD{NO_ERROR} : DWORD{ERROR_SHARING_VIOLATION});
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    // An open file cannot be deleted, whatever it shares.
    SetLastError(kSentinel);
    EXPECT_FALSE(DeleteFileW(u"\\dir\\file.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(held);
  }
  EXPECT_TRUE(DeleteFileW(u"\\dir\\file.txt"));
}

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
  for (const ShareCase& c : kShareCases) {
    const std::string held =
        Letters(c.held_access, R, W) + "|" + Letters(c.held_share, SR, SW);
    SCOPED_TRACE(held + " then " + Letters(c.access, R, W) + "/" +
                 Letters(c.share, SR, SW));
    auto holder = StartHolder("\\DIR\\file.txt|" + held);
    ASSERT_EQ(holder->ReadLine(), "open 0");
    HANDLE second = CreateFileW(u"\\dir\\file.txt", c.access, c.share, NULL,
                                OPEN_EXISTING, 0, NULL);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens);
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    EXPECT_FALSE(DeleteFileW(u"\\dir\\file.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(holder->Finish(), 0);
  }
  // Released with the program's end.
  EXPECT_TRUE(DeleteFileW(u"\\dir\\file.txt"));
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
  auto none =
      testing_support::RunProcess({helper, ""}, {"SELFEXTRACT_DEVICE="});
  EXPECT_EQ(none.exit_code, 125);
  EXPECT_NE(none.err.find("no device is configured"), std::string::npos)
      << none.err;
  // A device is named, but the program's file is not on it.
  auto elsewhere = testing_support::RunProcess({helper, ""},
                                               {"SELFEXTRACT_DEVICE=" + root_});
  EXPECT_EQ(elsewhere.exit_code, 125);
  EXPECT_NE(elsewhere.err.find("is not on the device"), std::string::npos)
      << elsewhere.err;
}

}  // namespace
