// The name calls on the host device where the emulation alone can be
// tried: links out of the device folder, which desktop Windows has no
// notion of, and free space as a decorated device reports it. Everything
// else is in the table shared with Wine (file_table.h).
#include <gtest/gtest.h>

#include <vector>

#include "device/fault_device.h"
#include "win32/win32_fixture.h"

namespace {

using testing_support::kSentinel;

class FileSystemCalls : public testing_support::Win32TreeTest {};

struct AttributeCase {
  std::u16string path;
  DWORD result;
  DWORD error;
};

TEST_F(FileSystemCalls, GetFileAttributes) {
  const AttributeCase cases[] = {
      {u"\\outside-dir\\secret.txt", INVALID_FILE_ATTRIBUTES,
       ERROR_PATH_NOT_FOUND},
      {u"\\outside-link", FILE_ATTRIBUTE_NORMAL, kSentinel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    SetLastError(kSentinel);
    EXPECT_EQ(GetFileAttributesW(c.path.c_str()), c.result);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

struct BoolCase {
  std::u16string path;
  BOOL result;
  DWORD error;
};

void RunBoolTable(BOOL (*call)(LPCWSTR), const std::vector<BoolCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    SetLastError(kSentinel);
    EXPECT_EQ(call(c.path.c_str()), c.result);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(FileSystemCalls, DeleteFile) {
  RunBoolTable([](LPCWSTR p) { return DeleteFileW(p); },
               {
                   {u"\\outside-dir\\secret.txt", FALSE, ERROR_PATH_NOT_FOUND},
                   // The link itself goes; what it points to stays.
                   {u"\\outside-link", TRUE, kSentinel},
               });
  EXPECT_FALSE(Exists("outside-link"));
}

TEST_F(FileSystemCalls, SetFileAttributes) {
  SetLastError(kSentinel);
  EXPECT_TRUE(SetFileAttributesW(u"\\outside-link", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), kSentinel);  // nothing to clear
  EXPECT_FALSE(SetFileAttributesW(u"\\outside-link", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The target of the link kept its mode.
  EXPECT_EQ(std::filesystem::status(outside_ + "/secret.txt").permissions() &
                std::filesystem::perms::owner_write,
            std::filesystem::perms::owner_write);
}

TEST_F(FileSystemCalls, CreateDirectoryThroughALink) {
  SetLastError(kSentinel);
  EXPECT_FALSE(CreateDirectoryW(u"\\outside-dir\\made", NULL));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(outside_ + "/dir/made"));
}

std::vector<std::u16string> Search(LPCWSTR pattern, DWORD* error) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  SetLastError(kSentinel);
  HANDLE h = FindFirstFileW(pattern, &data);
  *error = GetLastError();
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST_F(FileSystemCalls, FindFirstFileThroughALink) {
  DWORD error;
  EXPECT_TRUE(Search(u"\\outside-dir\\*", &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
}

TEST_F(FileSystemCalls, FindReportsAttributesAndSize) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"\\ro.txt", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(data.nFileSizeLow, 2u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  FindClose(h);
}

TEST_F(FileSystemCalls, DiskFreeSpaceOfAnyDevicePath) {
  device::FaultDevice faults(host_.get());
  faults.SetFreeSpace(1234567);
  Install(&faults);
  for (LPCWSTR path : {u"\\", u"\\dir\\file.txt", u"\\no\\such\\dir\\f.exe"}) {
    ULARGE_INTEGER free_bytes{}, available{};
    SetLastError(kSentinel);
    EXPECT_TRUE(GetDiskFreeSpaceExW(path, &available, NULL, &free_bytes));
    EXPECT_EQ(free_bytes.QuadPart, 1234567u);
    EXPECT_EQ(available.QuadPart, 1234567u);
    EXPECT_EQ(GetLastError(), kSentinel);
  }
  ULARGE_INTEGER free_bytes{};
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\a|b", NULL, NULL, &free_bytes));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(FileSystemCalls, HostFreeSpaceIsReported) {
  ULARGE_INTEGER free_bytes{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(u"\\dir", NULL, NULL, &free_bytes));
  EXPECT_GT(free_bytes.QuadPart, 0u);
}

}  // namespace
