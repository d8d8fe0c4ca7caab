// A device with a small fixed tree for the Win32 conformance tables, and
// the sentinel that each call's last error is preset to.
#ifndef SELFEXTRACT_TESTS_WIN32_WIN32_FIXTURE_H_
#define SELFEXTRACT_TESTS_WIN32_WIN32_FIXTURE_H_

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_device.h"

namespace testing_support {

inline constexpr DWORD kSentinel = 0xDEADBEEF;

// \dir\file.txt "hello", \dir\sub\, \ro.txt (read-only), \rodir\ (read-only)
// holding inner.txt, \Mixed Case.TXT, and two links planted in the device
// folder that point outside it: \outside-link to a file and \outside-dir
// to a folder holding secret.txt.
class Win32TreeTest : public TempDeviceTest {
 protected:
  void SetUp() override {
    TempDeviceTest::SetUp();
    outside_ = root_ + ".outside";
    std::filesystem::create_directories(outside_);
    std::filesystem::create_directories(outside_ + "/dir");
    {
      std::ofstream(outside_ + "/secret.txt") << "secret";
      std::ofstream(outside_ + "/dir/secret.txt") << "secret";
    }
    WriteHost("dir/file.txt", "hello");
    MakeDir("dir/sub");
    WriteHost("ro.txt", "ro");
    MakeReadOnly("ro.txt");
    WriteHost("rodir/inner.txt", "in");
    MakeReadOnly("rodir");
    WriteHost("Mixed Case.TXT", "mc");
    std::filesystem::create_symlink(outside_ + "/secret.txt",
                                    Host("outside-link"));
    std::filesystem::create_directory_symlink(outside_ + "/dir",
                                              Host("outside-dir"));
  }
  void TearDown() override {
    // The outside folder must come through every test untouched.
    std::ifstream in(outside_ + "/dir/secret.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "secret");
    EXPECT_TRUE(std::filesystem::exists(outside_ + "/secret.txt"));
    std::error_code ec;
    std::filesystem::remove_all(outside_, ec);
    TempDeviceTest::TearDown();
  }

  std::string outside_;
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_WIN32_WIN32_FIXTURE_H_
