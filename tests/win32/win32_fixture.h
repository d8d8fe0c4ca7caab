// A device with a small fixed tree, made on the host, for the Win32 tests
// that look at files beyond a call's result, and the sentinel that a last
// error is preset to.
#ifndef SELFEXTRACT_TESTS_WIN32_WIN32_FIXTURE_H_
#define SELFEXTRACT_TESTS_WIN32_WIN32_FIXTURE_H_

#include <windows.h>

#include "support/temp_device.h"

namespace testing_support {

inline constexpr DWORD kSentinel = 0xDEADBEEF;

// \dir\file.txt "hello", \dir\sub\, \ro.txt (read-only), \rodir\ (read-only)
// holding inner.txt, \Mixed Case.TXT.
class Win32TreeTest : public TempDeviceTest {
 protected:
  void SetUp() override {
    TempDeviceTest::SetUp();
    WriteHost("dir/file.txt", "hello");
    MakeDir("dir/sub");
    WriteHost("ro.txt", "ro");
    MakeReadOnly("ro.txt");
    WriteHost("rodir/inner.txt", "in");
    MakeReadOnly("rodir");
    WriteHost("Mixed Case.TXT", "mc");
  }
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_WIN32_WIN32_FIXTURE_H_
