// The host stays safe while the device changes under an install: another
// process keeps swapping a folder inside the device for a symbolic link to
// a canary folder outside it. Nothing outside the device may change, and
// the install must end with one of its own results.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "e2e/install_fixture.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Tree;

class HostSafetyTest : public testing_support::InstallTest {};

TEST_F(HostSafetyTest, AFolderSwappedForALinkDuringAnInstall) {
  const std::string canary = dir_ + "/canary";
  fs::create_directories(canary + "/inner");
  std::ofstream(canary + "/target.txt") << "must stay";
  std::ofstream(canary + "/inner/deep.txt") << "must stay too";
  const auto canary_before = Tree(canary);

  // Many small entries into one folder, and a delete list that reaches
  // into it, so that the swap meets every kind of call.
  testing_support::RawPackage p = Package();
  p.delete_list = "\\Data\\Target\\old.txt|\\Data\\Target\\inner|";
  for (int i = 0; i < 150; ++i) {
    Add(&p,
        u"\\Data\\Target\\f" + std::u16string(1, u'a' + i % 26) +
            std::u16string(1, u'a' + i / 26) + u".txt",
        "entry " + std::to_string(i));
  }
  Add(&p, u"\\Data\\Target\\target.txt", "overwrite attempt");
  const std::string package = Write(p);

  const std::string folder = root_ + "/Data/Target";
  fs::create_directories(folder + "/inner");
  std::ofstream(folder + "/old.txt") << "old";

  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const std::string aside = root_ + "/Data/Target.aside";
    while (!done) {
      std::error_code ec;
      fs::rename(folder, aside, ec);
      fs::create_directory_symlink(canary, folder, ec);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      fs::remove(folder, ec);  // the link only
      fs::rename(aside, folder, ec);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto r =
      Install(package, {"--clock-scale", "500", "--press", "OK@0.1"});
  done = true;
  swapper.join();

  EXPECT_EQ(Tree(canary), canary_before);
  // Either the install went through (the helper started) or it showed one
  // of its failure messages.
  const auto boxes = Events("msgbox");
  if (boxes.empty()) {
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(Events("start", "\\Windows\\sweeper.exe").size(), 1u) << r.out;
  } else {
    EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text = boxes[0].Str("text");
    bool known = false;
    for (const char* message :
         {"Error creating output file!", "Could not write destination file!",
          "Could not read from source!", "Checksum error!",
          "Not enough space to extract!"}) {
      known = known || text.find(message) != std::string::npos;
    }
    EXPECT_TRUE(known) << text;
  }
}

}  // namespace
