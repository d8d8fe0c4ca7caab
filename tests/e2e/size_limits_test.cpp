// The format's size limits through a whole install: a package just under
// 2 GiB installs and verifies, and sizes and packages beyond what 32-bit
// fields and signed 32-bit moves reach end with the same message and device
// state on every build (the armel build runs these with its ARM stub).
// They need several GiB of disk: CTest labels them "large".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/install_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::RawPackage;

class SizeLimitsTest : public testing_support::InstallTest {
 protected:
  void TearDown() override {
    // Gigabytes: not kept for a look even when a case fails.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_, ec);
    InstallTest::TearDown();
  }

  std::string MessageBox() {
    const auto boxes = Events("msgbox");
    return boxes.size() == 1 ? boxes[0].Str("text") : "";
  }
};

TEST_F(SizeLimitsTest, AnEntryOfNearly2GiBInstallsAndVerifies) {
  const uint64_t stub =
      fs::file_size(testing_support::BinDir() + "/sfxstub.exe");
  // The package stays below 2 GiB by 1 MiB; the data is a hole in the
  // source, zeros on the device.
  const uint64_t size = 0x80000000ull - 0x100000 - stub;
  { std::ofstream(Path("big.bin"), std::ios::binary); }
  fs::resize_file(Path("big.bin"), size);
  ASSERT_EQ(
      testing_support::RunTool(
          "sfxpack", {"create", "--quiet", "-o", root_ + "/Temp/big.exe",
                      "--stub", testing_support::BinDir() + "/sfxstub.exe",
                      Path("big.bin") + "=\\App\\big.bin"})
          .exit_code,
      0);
  fs::remove(Path("big.bin"));
  ASSERT_LT(fs::file_size(root_ + "/Temp/big.exe"), 0x80000000ull);
  const ProcessResult r = RunOnDevice(
      "\\Temp\\big.exe", "", {"--press", "Reboot now@0", "--timeout", "600"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(MessageBox(), "");
  ASSERT_TRUE(OnDevice("App/big.bin"));
  EXPECT_EQ(fs::file_size(root_ + "/App/big.bin"), size);
  EXPECT_FALSE(OnDevice("Temp/big.exe"));
  EXPECT_TRUE(OnDevice("Windows/sweeper.exe"));
}

// Each package is written sparse straight onto the device: a hole stands
// for what lies between the stub and the trailer.
TEST_F(SizeLimitsTest, BeyondTheFormatEveryBuildEndsAlike) {
  const std::string data = "the data";
  const struct Case {
    const char* what;
    uint64_t hole;         // bytes between the data and the trailer
    uint32_t stored_size;  // the record's size field
    bool target_exists;    // \App\x.bin is on the device before
    std::string message;   // the "Result" box
  } cases[] = {
      {"a package of 2 GiB", 0x80000000ull, 8, false,
       "Could not read from source!\nLast Error: 0"},
      {"a package past 4 GiB", 0x100000000ull, 8, false,
       "Could not read from source!\nLast Error: 0"},
      {"a stored size of 2^31", 0, 0x80000000u, false,
       "Not enough space to extract!\nLast Error: 3"},
      // The copy runs to the end of the package and fails there; the
      // digest of what it wrote decides the message.
      {"a stored size of 2^32 - 1 over an existing file", 0, 0xFFFFFFFFu, true,
       "Checksum error!\nLast Error: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    ASSERT_EQ(Cedevice({"init", "--root", root_}).exit_code, 0);
    if (c.target_exists) {
      fs::create_directories(root_ + "/App");
      std::ofstream(root_ + "/App/x.bin") << "old";
    }
    RawPackage p = Package();
    Add(&p, u"\\App\\x.bin", data);
    p.records[0].size = c.stored_size;
    const std::string built = p.Build();
    const size_t trailer_at = built.size() - p.TrailerSize();
    const std::string package = root_ + "/Temp/big.exe";
    {
      std::ofstream out(package, std::ios::binary);
      out << built.substr(0, trailer_at);
      out.seekp(static_cast<std::streamoff>(trailer_at + c.hole));
      out << built.substr(trailer_at);
    }
    const uint64_t package_size = fs::file_size(package);
    const ProcessResult r =
        RunOnDevice("\\Temp\\big.exe", "", {"--press", "OK@0"});
    EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
    EXPECT_EQ(MessageBox(), c.message);
    EXPECT_TRUE(OnDevice("Temp/big.exe"));
    EXPECT_FALSE(OnDevice("Windows/sweeper.exe"));
    if (c.target_exists) {
      // From the entry's data to the end of the package.
      EXPECT_EQ(fs::file_size(root_ + "/App/x.bin"),
                package_size - p.records[0].offset);
    } else {
      EXPECT_FALSE(OnDevice("App"));
    }
  }
}

}  // namespace
