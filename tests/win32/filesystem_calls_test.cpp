// What a search and a free-space call report beyond result and last error
// on the host device; every name call as such is a row of the shared table
// (file_table.h), links out of the device folder and a decorated device
// among its device-only rows.
#include <gtest/gtest.h>

#include "win32/win32_fixture.h"

namespace {

class FileSystemCalls : public testing_support::Win32TreeTest {};

TEST_F(FileSystemCalls, FindReportsAttributesAndSize) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"\\ro.txt", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(data.nFileSizeLow, 2u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  FindClose(h);
}

TEST_F(FileSystemCalls, HostFreeSpaceIsReported) {
  ULARGE_INTEGER free_bytes{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(u"\\dir", NULL, NULL, &free_bytes));
  EXPECT_GT(free_bytes.QuadPart, 0u);
}

}  // namespace
