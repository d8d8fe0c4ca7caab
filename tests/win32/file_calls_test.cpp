// ReadFile, WriteFile, SetFilePointer and CloseHandle on the host device
// where a call's effect on the file is what matters: reads and writes
// around the end, handles, a full disk. Single calls are rows of the
// shared table (file_table.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "device/fault_device.h"
#include "win32/win32_fixture.h"

namespace {

using testing_support::kSentinel;

const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
const DWORD SR = FILE_SHARE_READ;

class FileIoTest : public testing_support::Win32TreeTest {};

TEST_F(FileIoTest, CreateAlwaysTruncatesAndKeepsTheStoredName) {
  HANDLE h = CreateFileW(u"\\DIR\\FILE.TXT", W, 0, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(::WriteFile(h, "new", 3, &written, NULL));
  EXPECT_EQ(written, 3u);
  CloseHandle(h);
  EXPECT_EQ(ReadHost("dir/file.txt"), "new");
  EXPECT_FALSE(Exists("DIR"));
}

TEST_F(FileIoTest, ReadAndWriteAroundTheEnd) {
  WriteHost("f.bin", "0123456789");
  HANDLE h = CreateFileW(u"\\f.bin", R | W, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[16] = {};
  DWORD done = 99;

  // The moves themselves are in the table shared with Wine.
  EXPECT_EQ(SetFilePointer(h, 7, NULL, FILE_BEGIN), 7u);
  SetLastError(kSentinel);
  EXPECT_TRUE(::ReadFile(h, buffer, 10, &done, NULL));
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(std::string(buffer, done), "789");
  EXPECT_TRUE(::ReadFile(h, buffer, 10, &done, NULL));  // at the end
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(GetLastError(), kSentinel);

  // Past the end is allowed; a write there extends the file.
  EXPECT_EQ(SetFilePointer(h, 2, NULL, FILE_END), 12u);
  EXPECT_TRUE(::WriteFile(h, "x", 1, &done, NULL));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(ReadHost("f.bin"), std::string("0123456789\0\0x", 13));
}

// Small reads may be served from a window read ahead; whatever the order
// and wherever the window's edges fall, they give the file's bytes.
TEST_F(FileIoTest, SmallReadsInAnyOrderGiveTheFilesBytes) {
  std::string data(200 * 1024 + 7, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  }
  WriteHost("big.bin", data);
  HANDLE h = CreateFileW(u"\\big.bin", R, SR, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const LONG size = static_cast<LONG>(data.size());
  std::vector<std::pair<LONG, DWORD>> reads;  // offset, count
  for (LONG at = size - 26; at > 0; at -= 4099) reads.push_back({at, 26});
  for (LONG at = 0; at < size; at += 3001) reads.push_back({at, 64});
  reads.push_back({65536 - 2, 4});       // across a window's edge
  reads.push_back({size - 3, 8});        // runs past the end
  reads.push_back({size + 10, 4});       // past the end
  reads.push_back({100, 4096});          // the largest small read
  reads.push_back({size - 5000, 5000});  // not small
  for (const auto& [at, count] : reads) {
    SCOPED_TRACE(std::to_string(at) + "+" + std::to_string(count));
    ASSERT_EQ(SetFilePointer(h, at, NULL, FILE_BEGIN), static_cast<DWORD>(at));
    std::string got(count, '?');
    DWORD done = 99;
    ASSERT_TRUE(::ReadFile(h, got.data(), count, &done, NULL));
    const size_t expected =
        at >= size ? 0 : std::min<size_t>(count, data.size() - at);
    ASSERT_EQ(done, expected);
    if (done) {
      EXPECT_EQ(got.substr(0, done), data.substr(at, done));
    }
  }
  CloseHandle(h);
}

// A reader that shares writing sees each write at once.
TEST_F(FileIoTest, AReaderSharingWritesSeesThemAtOnce) {
  WriteHost("f.bin", std::string(10000, 'a'));
  HANDLE reader = CreateFileW(u"\\f.bin", R, SR | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
  HANDLE writer = CreateFileW(u"\\f.bin", W, SR | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  char buffer[4];
  DWORD done;
  ASSERT_TRUE(::ReadFile(reader, buffer, 4, &done, NULL));
  EXPECT_EQ(std::string(buffer, done), "aaaa");
  SetFilePointer(writer, 4, NULL, FILE_BEGIN);
  ASSERT_TRUE(::WriteFile(writer, "bbbb", 4, &done, NULL));
  ASSERT_TRUE(::ReadFile(reader, buffer, 4, &done, NULL));
  EXPECT_EQ(std::string(buffer, done), "bbbb");
  CloseHandle(reader);
  CloseHandle(writer);
}

TEST_F(FileIoTest, HighPartMovesAndReportsA64BitPosition) {
  WriteHost("f.bin", "abc");
  HANDLE h = CreateFileW(u"\\f.bin", R, SR, NULL, OPEN_EXISTING, 0, NULL);
  LONG high = 1;
  SetLastError(kSentinel);
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), 0xFFFFFFFFu);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(GetLastError(), NO_ERROR);  // tells the position from a failure
  high = -1;
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  CloseHandle(h);
}

TEST_F(FileIoTest, WrongAndStaleHandlesAreRefused) {
  HANDLE h =
      CreateFileW(u"\\dir\\file.txt", R, SR, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_TRUE(CloseHandle(h));
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(u"\\dir\\*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // A new file may reuse the slot; the stale handle must not reach it.
  HANDLE again =
      CreateFileW(u"\\dir\\file.txt", R, SR, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_NE(again, h);
  char buffer[4];
  DWORD done;
  struct Bad {
    const char* name;
    HANDLE handle;
  };
  const Bad kBad[] = {{"closed", h},
                      {"null", NULL},
                      {"invalid", INVALID_HANDLE_VALUE},
                      {"a search", search},
                      {"never given", reinterpret_cast<HANDLE>(0x1234567)}};
  for (const Bad& row : kBad) {
    SCOPED_TRACE(row.name);
    const HANDLE b = row.handle;
    SetLastError(kSentinel);
    EXPECT_FALSE(CloseHandle(b));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(kSentinel);
    EXPECT_FALSE(::ReadFile(b, buffer, 1, &done, NULL));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(kSentinel);
    EXPECT_EQ(SetFilePointer(b, 0, NULL, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  SetLastError(kSentinel);
  EXPECT_FALSE(FindClose(again));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(FindClose(search));
  EXPECT_TRUE(CloseHandle(again));
}

TEST_F(FileIoTest, AFullDiskFailsTheWrite) {
  device::FaultDevice faults(host_.get());
  Install(&faults);
  HANDLE h = CreateFileW(u"\\f.bin", W, 0, NULL, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  faults.FailNth(device::Op::kWrite, 1, device::Status::kDiskFull);
  DWORD done = 99;
  SetLastError(kSentinel);
  EXPECT_FALSE(::WriteFile(h, "abc", 3, &done, NULL));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(done, 0u);
  CloseHandle(h);
}

TEST(NoDeviceTest, CallsFailWithoutADevice) {
  SetLastError(kSentinel);
  EXPECT_EQ(CreateFileW(u"\\a", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(GetFileAttributesW(u"\\"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
