// Conformance of the name calls on the host device: attributes, deletion,
// directories, searches and free space.
#include <gtest/gtest.h>

#include <algorithm>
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
      {u"\\dir\\file.txt", FILE_ATTRIBUTE_NORMAL, kSentinel},
      {u"\\MIXED case.txt", FILE_ATTRIBUTE_NORMAL, kSentinel},
      {u"\\dir", FILE_ATTRIBUTE_DIRECTORY, kSentinel},
      {u"\\dir\\", FILE_ATTRIBUTE_DIRECTORY, kSentinel},
      {u"\\", FILE_ATTRIBUTE_DIRECTORY, kSentinel},
      {u"\\ro.txt", FILE_ATTRIBUTE_READONLY, kSentinel},
      {u"\\rodir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY,
       kSentinel},
      {u"\\none", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {u"\\none\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {u"\\dir\\*", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
      {u"\\outside-dir\\secret.txt", INVALID_FILE_ATTRIBUTES,
       ERROR_PATH_NOT_FOUND},
      {u"\\outside-link", FILE_ATTRIBUTE_NORMAL, kSentinel},
      {u"\\" + std::u16string(259, u'x'), INVALID_FILE_ATTRIBUTES,
       ERROR_FILENAME_EXCED_RANGE},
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
                   {u"\\DIR\\File.Txt", TRUE, kSentinel},
                   {u"\\dir\\file.txt", FALSE, ERROR_FILE_NOT_FOUND},
                   {u"\\none\\file.txt", FALSE, ERROR_PATH_NOT_FOUND},
                   {u"\\ro.txt", FALSE, ERROR_ACCESS_DENIED},
                   {u"\\dir", FALSE, ERROR_ACCESS_DENIED},
                   {u"\\dir\\*.txt", FALSE, ERROR_INVALID_NAME},
                   {u"\\outside-dir\\secret.txt", FALSE, ERROR_PATH_NOT_FOUND},
                   // The link itself goes; what it points to stays.
                   {u"\\outside-link", TRUE, kSentinel},
               });
  EXPECT_FALSE(Exists("dir/file.txt"));
  EXPECT_TRUE(Exists("ro.txt"));
  EXPECT_FALSE(Exists("outside-link"));
}

TEST_F(FileSystemCalls, SetFileAttributes) {
  SetLastError(kSentinel);
  EXPECT_TRUE(SetFileAttributesW(u"\\dir\\file.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"\\dir\\file.txt"), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileW(u"\\dir\\file.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(SetFileAttributesW(u"\\RO.TXT", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
  SetLastError(kSentinel);
  EXPECT_TRUE(DeleteFileW(u"\\ro.txt"));
  EXPECT_EQ(GetLastError(), kSentinel);
  RunBoolTable(
      [](LPCWSTR p) { return SetFileAttributesW(p, FILE_ATTRIBUTE_NORMAL); },
      {
          {u"\\none", FALSE, ERROR_FILE_NOT_FOUND},
          {u"\\none\\x", FALSE, ERROR_PATH_NOT_FOUND},
          {u"\\outside-link", TRUE, kSentinel},  // nothing to clear
      });
  SetLastError(kSentinel);
  EXPECT_FALSE(SetFileAttributesW(u"\\outside-link", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The target of the link kept its mode.
  EXPECT_EQ(std::filesystem::status(outside_ + "/secret.txt").permissions() &
                std::filesystem::perms::owner_write,
            std::filesystem::perms::owner_write);
}

TEST_F(FileSystemCalls, CreateAndRemoveDirectory) {
  RunBoolTable([](LPCWSTR p) { return CreateDirectoryW(p, NULL); },
               {
                   {u"\\new", TRUE, kSentinel},
                   {u"\\NEW", FALSE, ERROR_ALREADY_EXISTS},
                   {u"\\dir\\file.txt", FALSE, ERROR_ALREADY_EXISTS},
                   {u"\\a\\b", FALSE, ERROR_PATH_NOT_FOUND},
                   {u"\\new\\deeper\\", TRUE, kSentinel},
                   {u"\\", FALSE, ERROR_ALREADY_EXISTS},
                   {u"\\outside-dir\\made", FALSE, ERROR_PATH_NOT_FOUND},
               });
  EXPECT_TRUE(Exists("new/deeper"));
  RunBoolTable([](LPCWSTR p) { return RemoveDirectoryW(p); },
               {
                   {u"\\new", FALSE, ERROR_DIR_NOT_EMPTY},
                   {u"\\New\\Deeper", TRUE, kSentinel},
                   {u"\\new", TRUE, kSentinel},
                   {u"\\new", FALSE, ERROR_FILE_NOT_FOUND},
                   {u"\\rodir", FALSE, ERROR_ACCESS_DENIED},
                   {u"\\dir\\file.txt", FALSE, ERROR_DIRECTORY},
                   {u"\\", FALSE, ERROR_ACCESS_DENIED},
               });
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

TEST_F(FileSystemCalls, FindFirstFile) {
  WriteHost("dir/b.log", "");
  struct {
    std::u16string pattern;
    std::vector<std::u16string> names;
    DWORD error;
  } cases[] = {
      {u"\\dir\\*",
       {u"b.log", u"file.txt", u"sub"},
       kSentinel},                                   // no "." or ".."
      {u"\\dir\\sub\\*", {}, ERROR_FILE_NOT_FOUND},  // empty: nothing at all
      {u"\\dir\\.*", {}, ERROR_FILE_NOT_FOUND},
      {u"\\dir\\*.txt", {u"file.txt"}, kSentinel},
      {u"\\DIR\\F?LE.*", {u"file.txt"}, kSentinel},
      {u"\\dir\\*.doc", {}, ERROR_FILE_NOT_FOUND},
      {u"\\dir\\FILE.TXT", {u"file.txt"}, kSentinel},
      {u"\\dir", {u"dir"}, kSentinel},
      {u"\\mixed case.txt", {u"Mixed Case.TXT"}, kSentinel},
      {u"\\dir\\", {}, ERROR_FILE_NOT_FOUND},
      {u"", {}, ERROR_PATH_NOT_FOUND},
      {u"\\", {}, ERROR_FILE_NOT_FOUND},
      {u"\\none", {}, ERROR_FILE_NOT_FOUND},
      {u"\\none\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"\\outside-dir\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"\\r*", {u"ro.txt", u"rodir"}, kSentinel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    DWORD error;
    EXPECT_EQ(Search(c.pattern.c_str(), &error), c.names);
    EXPECT_EQ(error, c.error);
  }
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
