// Two device folders compared as the device sees them: names without
// letter case, then kind, size, contents and the read-only attribute.
#include "common/device_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class DeviceTreeTest : public testing_support::TempFolderTest {
 protected:
  std::vector<std::string> Differences(bool letter_case = false) {
    tools::DeviceTree a, b;
    std::string error;
    EXPECT_TRUE(tools::ReadDeviceTree(Path("a"), &a, &error)) << error;
    EXPECT_TRUE(tools::ReadDeviceTree(Path("b"), &b, &error)) << error;
    std::vector<std::string> lines;
    for (const auto& d : tools::CompareTrees(a, b, letter_case)) {
      lines.push_back(tools::Describe(d));
    }
    return lines;
  }
};

TEST_F(DeviceTreeTest, NamesMeetWithoutLetterCase) {
  for (const char* side : {"a", "b"}) {
    fs::create_directories(Path(side) + "/Same/Deep");
    Write(std::string(side) + "/Same/Deep/f.txt", "same");
  }
  Write("a/App/\xC3\x89t\xC3\xA9.TXT", "e");  // Été.TXT
  Write("b/app/\xC3\xA9T\xC3\x89.txt", "e");  // éTÉ.txt
  Write("a/size.bin", "123");
  Write("b/size.bin", "1234");
  Write("a/bytes.bin", "abc");
  Write("b/bytes.bin", "abd");
  Write("a/kind", "a file");
  fs::create_directories(Path("b/kind"));
  Write("a/ro.txt", "r");
  Write("b/ro.txt", "r");
  fs::permissions(Path("b/ro.txt"), fs::perms::owner_write,
                  fs::perm_options::remove);
  Write("a/gone.txt", "g");
  fs::create_directories(Path("b/Empty"));
  fs::create_symlink("/etc/passwd", Path("b/link"));
  EXPECT_EQ(Differences(),
            (std::vector<std::string>{
                "~ \\bytes.bin: other contents (md5 "
                "900150983cd24fb0d6963f7d28e17f72 and "
                "4911e516e5aa21d327512e0c8b197616)",
                "+ \\Empty (folder only in the second)",
                "- \\gone.txt (file only in the first)",
                "~ \\kind: a file in the first, a folder in the second",
                "+ \\link (link only in the second)",
                "~ \\ro.txt: writable in the first, read-only in the second",
                "~ \\size.bin: 3 bytes in the first, 4 in the second",
            }));
  const auto with_case = Differences(true);
  EXPECT_NE(std::find(with_case.begin(), with_case.end(),
                      "~ \\App\\\xC3\x89t\xC3\xA9.TXT: stored as "
                      "\\App\\\xC3\x89t\xC3\xA9.TXT in the first, "
                      "\\app\\\xC3\xA9T\xC3\x89.txt in the second"),
            with_case.end());
}

TEST_F(DeviceTreeTest, AFolderThatCannotBeReadIsAnError) {
  tools::DeviceTree tree;
  std::string error;
  EXPECT_FALSE(tools::ReadDeviceTree(Path("none"), &tree, &error));
  EXPECT_NE(error.find(Path("none")), std::string::npos) << error;
}

}  // namespace
