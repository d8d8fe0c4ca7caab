// The fuzzers' seed packages, hostile ones among them, through the tools a
// user runs: sfxpack list and extract, and cedevice install on the real
// stub. Each ends with a result of its own, no crash, no hang, and nothing
// changed outside the device, whose symbolic links point at a canary.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "e2e/install_fixture.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Tree;

const char* const kMessages[] = {"Signature is invalid (INVALID_SIG)",
                                 "Archive contains no data",
                                 "Error creating output file!",
                                 "Invalid source handle!",
                                 "Not enough space to extract!",
                                 "Could not read from source!",
                                 "Could not write destination file!",
                                 "Checksum error!",
                                 "Internal Error"};

class HostilePackagesTest : public testing_support::InstallTest {
 protected:
  // A device with a tree to delete and links to the canary beside it.
  void Lay(const std::string& device) {
    std::error_code ec;
    fs::remove_all(device, ec);
    fs::create_directories(device + "/Data/tree/sub");
    fs::create_directories(device + "/Windows");
    std::ofstream(device + "/Windows/old.dll") << "old";
    std::ofstream(device + "/Data/tree/sub/b.txt") << "b";
    fs::create_directory_symlink(canary_, device + "/link");
    fs::create_directory_symlink("../canary", device + "/uplink");
    fs::create_symlink(canary_ + "/secret.txt", device + "/Data/filelink");
    // The device cedevice installs on is adopted, as it is.
    if (device == root_) {
      EXPECT_EQ(Cedevice({"init", "--root", device}).exit_code, 0);
    }
  }

  std::string canary_;
};

TEST_F(HostilePackagesTest, SeedsThroughListExtractAndInstall) {
  canary_ = dir_ + "/canary";
  fs::create_directories(canary_ + "/sub");
  std::ofstream(canary_ + "/secret.txt") << "canary";
  std::ofstream(canary_ + "/sub/deep.txt") << "deeper";
  const auto canary_before = Tree(canary_);
  const std::string stub =
      testing_support::FileText(testing_support::BinDir() + "/sfxstub.exe");
  const std::string image =
      stub.substr(0, stub.size() - testing_support::kStubTrailerBytes);

  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(SELFEXTRACT_PACKAGE_SEEDS)) {
    seeds.push_back(e.path());
  }
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GT(seeds.size(), 20u);
  for (const fs::path& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    const std::string bytes = testing_support::FileText(seed.string());

    auto r = testing_support::RunTool("sfxpack", {"list", seed.string()});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.out << r.err;

    const std::string extracted = dir_ + "/extracted";
    Lay(extracted);
    r = testing_support::RunTool("sfxpack", {"extract", seed.string(), "-C",
                                             extracted, "--apply-deletes"});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;

    // On the real stub, put in front of the whole seed: the seed's offsets
    // now point into the stub, which makes it no less hostile.
    Lay(root_);
    std::ofstream(dir_ + "/seed.exe", std::ios::binary | std::ios::trunc)
        << image << bytes;
    r = InstallOrRun(dir_ + "/seed.exe",
                     {"--clock-scale", "500", "--press", "OK"});
    const auto boxes = Events("msgbox");
    if (boxes.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_EQ(Events("start", "\\Windows\\sweeper.exe").size(), 1u) << r.out;
    } else {
      EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
      ASSERT_EQ(boxes.size(), 1u) << r.out;
      bool known = false;
      for (const char* message : kMessages) {
        known = known || boxes[0].Str("text").starts_with(message);
      }
      EXPECT_TRUE(known) << boxes[0].Str("text");
    }
    EXPECT_EQ(Tree(canary_), canary_before);
    if (HasFailure()) return;
  }
}

}  // namespace
