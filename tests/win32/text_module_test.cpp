// MultiByteToWideChar (Windows-1252), CharLowerBuffW and GetModuleFileNameW.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/temp_device.h"

namespace {

// The last error is preset to this value, so an unchanged value shows that the call set no error.
const DWORD kSentinel = 0xDEADBEEF;

TEST(MultiByteToWideCharTest, Table) {
  struct Row {
    const char* name;
    UINT code_page;
    const char* text;
    int bytes;
    int room;
    int result;
    DWORD error;
  };
  // A room of 0 passes no output buffer and asks for the size; a byte count of -1 means the text
  // is terminated, and the terminator is counted, so "abc" gives 4.
  const Row kRows[] = {
      {"size asked: terminator in", CP_ACP, "abc", -1, 0, 4, kSentinel},
      {"terminated", CP_ACP, "abc", -1, 4, 4, kSentinel},
      {"counted: no terminator", CP_ACP, "abc", 3, 3, 3, kSentinel},
      {"no room for the terminator", CP_ACP, "abc", -1, 3, 0,
       ERROR_INSUFFICIENT_BUFFER},
      {"no bytes", CP_ACP, "abc", 0, 4, 0, ERROR_INVALID_PARAMETER},
      {"no text", CP_ACP, nullptr, -1, 4, 0, ERROR_INVALID_PARAMETER},
      {"UTF-8", 65001, "abc", -1, 4, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    WCHAR out[8] = {};
    SetLastError(kSentinel);
    EXPECT_EQ(MultiByteToWideChar(row.code_page, 0, row.text, row.bytes,
                                  row.room ? out : nullptr, row.room),
              row.result);
    EXPECT_EQ(GetLastError(), row.error);
  }
}

TEST(MultiByteToWideCharTest, ConvertsWindows1252) {
  const char text[] = "\x80 \x9F \xE9 \x81";
  WCHAR out[16];
  // Seven bytes and the terminator give 8 output characters, so each byte becomes exactly one
  // character.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, out, 16), 8);
  EXPECT_EQ(std::u16string(out), u"\u20AC \u0178 \u00E9 \u0081");
}

TEST(CharLowerBuffTest, LowersInPlace) {
  WCHAR text[] = u"ABC.EXE \u00C4";
  // Only the first 5 characters are lowered, and the returned count is 5; the characters after
  // them stay as they were.
  EXPECT_EQ(CharLowerBuffW(text, 5), 5u);
  EXPECT_EQ(std::u16string(text), u"abc.eXE \u00C4");
}

class ModuleFileNameTest : public testing_support::TempDeviceTest {};

TEST_F(ModuleFileNameTest, GivesTheProgramsDevicePathCutToTheBuffer) {
  Install(host_.get(), u"\\Temp\\setup.exe");
  WCHAR buffer[MAX_PATH];
  SetLastError(kSentinel);
  // 15 is the length of the installed path without its terminator, and the last error is left
  // unchanged.
  EXPECT_EQ(GetModuleFileNameW(NULL, buffer, MAX_PATH), 15u);
  EXPECT_EQ(std::u16string(buffer), u"\\Temp\\setup.exe");
  EXPECT_EQ(GetLastError(), kSentinel);

  // With room for 6 the path is cut to 5 characters plus a terminator, the call returns the full
  // room, and it sets ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileNameW(NULL, buffer, 6), 6u);
  EXPECT_EQ(std::u16string(buffer), u"\\Temp");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // Installed without a program path, the call returns 0 and sets ERROR_MOD_NOT_FOUND.
  Install(host_.get());
  SetLastError(kSentinel);
  EXPECT_EQ(GetModuleFileNameW(NULL, buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
