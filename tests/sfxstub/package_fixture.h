// A temporary device with a package on it, for the extraction tests.
#ifndef SELFEXTRACT_TESTS_SFXSTUB_PACKAGE_FIXTURE_H_
#define SELFEXTRACT_TESTS_SFXSTUB_PACKAGE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "sfx_archive.h"
#include "support/md5_text.h"
#include "support/temp_device.h"
#include "support/trailer_builder.h"

namespace testing_support {

inline const std::u16string kZeroDigest(32, u'0');

inline std::u16string Upper(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

class PackageTest : public TempDeviceTest {
 protected:
  // Writes `package` to \pkg.exe and makes it the running program's file.
  void Put(const RawPackage& package) {
    WriteHost("pkg.exe", package.Build());
    Install(host_.get(), u"\\pkg.exe");
  }
  // Reads the directory of \pkg.exe into `archive_`.
  void Load(const RawPackage& package) {
    Put(package);
    ASSERT_EQ(archive_.ReadTrailer(CString(u"\\pkg.exe")), SFX_OK);
  }
  // Extracts entry `index` of the loaded package as the driver does.
  int Extract(int index, const CString& destination = CString()) {
    HANDLE source = CreateFileW(u"\\pkg.exe", GENERIC_READ, FILE_SHARE_READ,
                                NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(source, INVALID_HANDLE_VALUE);
    const int result = archive_.ExtractEntry(source, index, destination);
    CloseHandle(source);
    return result;
  }

  CSfxArchive archive_;
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SFXSTUB_PACKAGE_FIXTURE_H_
