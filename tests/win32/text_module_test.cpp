// MultiByteToWideChar (Windows-1252), CharLowerBuffW and GetModuleFileNameW.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/temp_device.h"

namespace {

const DWORD kSentinel = 0xDEADBEEF;

TEST(MultiByteToWideCharTest, Table) {
  struct {
    UINT code_page;
    const char* text;
    int bytes;
    int room;
    int result;
    DWORD error;
  } cases[] = {
      {CP_ACP, "abc", -1, 0, 4, kSentinel},  // size asked: terminator in
      {CP_ACP, "abc", -1, 4, 4, kSentinel},
      {CP_ACP, "abc", 3, 3, 3, kSentinel},  // no terminator counted
      {CP_ACP, "abc", -1, 3, 0, ERROR_INSUFFICIENT_BUFFER},
      {CP_ACP, "abc", 0, 4, 0, ERROR_INVALID_PARAMETER},
      {CP_ACP, nullptr, -1, 4, 0, ERROR_INVALID_PARAMETER},
      {65001, "abc", -1, 4, 0, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    WCHAR out[8] = {};
    SetLastError(kSentinel);
    EXPECT_EQ(MultiByteToWideChar(c.code_page, 0, c.text, c.bytes,
                                  c.room ? out : nullptr, c.room),
              c.result);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(MultiByteToWideCharTest, ConvertsWindows1252) {
  const char text[] = "\x80 \x9F \xE9 \x81";
  WCHAR out[16];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, out, 16), 8);
  EXPECT_EQ(std::u16string(out), u"\u20AC \u0178 \u00E9 \u0081");
}

TEST(CharLowerBuffTest, LowersInPlace) {
  WCHAR text[] = u"ABC.EXE \u00C4";
  EXPECT_EQ(CharLowerBuffW(text, 5), 5u);
  EXPECT_EQ(std::u16string(text), u"abc.eXE \u00C4");
}

class ModuleFileNameTest : public testing_support::TempDeviceTest {};

TEST_F(ModuleFileNameTest, GivesTheProgramsDevicePathCutToTheBuffer) {
  Install(host_.get(), u"\\Temp\\setup.exe");
  WCHAR buffer[MAX_PATH];
  SetLastError(kSentinel);
  EXPECT_EQ(GetModuleFileNameW(NULL, buffer, MAX_PATH), 15u);
  EXPECT_EQ(std::u16string(buffer), u"\\Temp\\setup.exe");
  EXPECT_EQ(GetLastError(), kSentinel);

  EXPECT_EQ(GetModuleFileNameW(NULL, buffer, 6), 6u);
  EXPECT_EQ(std::u16string(buffer), u"\\Temp");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  Install(host_.get());
  SetLastError(kSentinel);
  EXPECT_EQ(GetModuleFileNameW(NULL, buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
