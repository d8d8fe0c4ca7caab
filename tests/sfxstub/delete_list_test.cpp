// DeleteListedFiles and DeleteDirectoryTree on real directory trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/fault_device.h"
#include "sfxstub/package_fixture.h"

namespace {

namespace fs = std::filesystem;
using device::FaultDevice;
using device::Op;
using device::Status;

class DeleteListTest : public testing_support::TempDeviceTest {
 protected:
  int Run(std::vector<std::string> items) {
    archive_.m_deleteList = std::move(items);
    return archive_.DeleteListedFiles();
  }
  CSfxArchive archive_;
};

TEST_F(DeleteListTest, FilesAndTreesGoInListOrder) {
  WriteHost("Windows/old.dll", "x");
  WriteHost("App/a.txt", "a");
  WriteHost("App/sub/deeper/b.txt", "b");
  MakeDir("App/empty");
  MakeDir("Empty");
  WriteHost("keep.txt", "k");
  // Returns how many files it handed on, deleted or not.
  EXPECT_EQ(Run({"\\WINDOWS\\old.dll", "\\App", "\\Empty", "\\none.txt",
                 "\\App\\a.txt", "\\Windows\\old.dll"}),
            1);
  EXPECT_FALSE(Exists("Windows/old.dll"));
  EXPECT_TRUE(Exists("Windows"));
  EXPECT_FALSE(Exists("App"));
  EXPECT_FALSE(Exists("Empty"));
  EXPECT_TRUE(Exists("keep.txt"));
}

TEST_F(DeleteListTest, ReadOnlyFilesListedOrInsideATree) {
  WriteHost("ro.txt", "x");
  MakeReadOnly("ro.txt");
  WriteHost("Tree/ok.txt", "x");
  WriteHost("Tree/Sub/ro.txt", "x");
  MakeReadOnly("Tree/Sub/ro.txt");
  WriteHost("Tree/Other/f.txt", "x");
  EXPECT_EQ(Run({"\\ro.txt", "\\Tree"}), 1);
  // Listed: made writable and deleted.
  EXPECT_FALSE(Exists("ro.txt"));
  // Inside the tree: deleted as it is, so it stays, and so does every
  // directory above it; the rest of the tree goes.
  EXPECT_TRUE(Exists("Tree/Sub/ro.txt"));
  EXPECT_FALSE(Exists("Tree/ok.txt"));
  EXPECT_FALSE(Exists("Tree/Other"));
}

TEST_F(DeleteListTest, WildcardsAreLookedUpLiterally) {
  WriteHost("d/a.txt", "x");
  WriteHost("d/b.txt", "x");
  EXPECT_EQ(Run({"\\d\\*.txt", "\\d\\?.txt", "\\d\\*"}), 0);
  EXPECT_TRUE(Exists("d/a.txt"));
  EXPECT_TRUE(Exists("d/b.txt"));
}

TEST_F(DeleteListTest, ItemsInWindows1252) {
  WriteHost("Caf\xC3\xA9/x.txt", "x");  // host names are UTF-8
  WriteHost("\xE2\x82\xAC.txt", "x");   // the euro sign
  EXPECT_EQ(Run({"\\Caf\xE9", "\\\x80.txt"}), 1);
  EXPECT_FALSE(Exists("Caf\xC3\xA9"));
  EXPECT_FALSE(Exists("\xE2\x82\xAC.txt"));
}

TEST_F(DeleteListTest, AnItemTooLongToConvertIsSkipped) {
  const std::string name(300, 'n');
  EXPECT_EQ(Run({"\\" + name, "\\" + std::string(258, 'x')}), 0);
}

TEST_F(DeleteListTest, LinksAreRemovedNeverFollowed) {
  const std::string outside = root_ + ".outside";
  fs::create_directories(outside + "/dir");
  std::ofstream(outside + "/dir/precious.txt") << "p";
  std::ofstream(outside + "/file.txt") << "f";
  WriteHost("Tree/a.txt", "a");
  fs::create_directory_symlink(outside + "/dir", Host("Tree/dirlink"));
  fs::create_symlink(outside + "/file.txt", Host("Tree/filelink"));
  fs::create_directory_symlink(outside + "/dir", Host("toplink"));
  Run({"\\Tree", "\\toplink"});
  EXPECT_FALSE(Exists("Tree"));
  EXPECT_FALSE(Exists("toplink"));
  EXPECT_TRUE(fs::exists(outside + "/dir/precious.txt"));
  EXPECT_TRUE(fs::exists(outside + "/file.txt"));
  fs::remove_all(outside);
}

TEST_F(DeleteListTest, ADirectoryWithAnUnreadableChildIsLeft) {
  WriteHost("Tree/A/a1.txt", "x");
  WriteHost("Tree/B/b1.txt", "x");
  WriteHost("Tree/B/b2.txt", "x");
  WriteHost("Tree/C/c1.txt", "x");
  FaultDevice faults(host_.get());
  Install(&faults);
  // Info calls: \Tree, \Tree\A, \Tree\A\a1.txt, \Tree\B, \Tree\B\b1.txt.
  faults.FailNth(Op::kGetInfo, 5, Status::kIoError);
  Run({"\\Tree"});
  EXPECT_FALSE(Exists("Tree/A"));
  // B stops at its failing child: b1 and b2 stay, B stays; its parent goes
  // on with C, and the tree's root stays because B does.
  EXPECT_TRUE(Exists("Tree/B/b1.txt"));
  EXPECT_TRUE(Exists("Tree/B/b2.txt"));
  EXPECT_FALSE(Exists("Tree/C"));
  EXPECT_TRUE(Exists("Tree"));
}

TEST_F(DeleteListTest, EveryDirectoryIsRemovedTwice) {
  WriteHost("Tree/Sub/f.txt", "x");
  FaultDevice faults(host_.get());
  Install(&faults);
  Run({"\\Tree"});
  EXPECT_FALSE(Exists("Tree"));
  // Sub: by its own tree walk and by its parent; Tree: the same.
  EXPECT_EQ(faults.calls(Op::kRemoveDirectory), 4);
}

TEST_F(DeleteListTest, AnEmptyListTouchesNothing) {
  WriteHost("a.txt", "x");
  FaultDevice faults(host_.get());
  Install(&faults);
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(faults.calls(Op::kGetInfo), 0);
}

}  // namespace
