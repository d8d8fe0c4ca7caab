// sweeper run by itself on the device: its command lines, the spent
// package, and the countdown.
#include "e2e/install_fixture.h"

namespace {

using testing_support::JsonValue;
using testing_support::ProcessResult;

const char kSweeper[] = "\\Windows\\sweeper.exe";

class SweeperTest : public testing_support::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    PlaceSweeper();
    std::filesystem::create_directories(root_ + "/Temp");
  }
  void Put(const std::string& relative) {
    std::ofstream(root_ + "/" + relative) << "spent";
  }
};

struct CommandCase {
  std::string command_line;
  bool deleted;  // \Temp\pkg.exe gone afterwards
  int seconds;   // the countdown read from it; -1: no window at all
  bool restart;
};

TEST_F(SweeperTest, CommandLines) {
  const CommandCase cases[] = {
      {"\\Temp\\pkg.exe", true, -1, false},
      {"\\Temp\\pkg.exe|0", true, -1, false},
      {"\\Temp\\pkg.exe|abc", true, -1, false},
      {"\\Temp\\pkg.exe|", true, -1, false},
      {"\\Temp\\PKG.EXE|2", true, 2, true},    // the suffix ignores case
      {"\\Temp\\pkg.exe| 3x", true, 3, true},  // blanks, then digits
      {"\\Temp\\pkg.exe|2|9", true, 2, true},  // the second "|" ends the number
      {"\\Temp\\pkg.exe|-3", true, 0, true},   // shown, restarted at once
      {"\\Temp\\pkg.txt|1", false, 1, true},   // not "exe": left alone
      {"|2", false, 2, true},                  // no path
      {"", false, -1, false},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.command_line);
    Put("Temp/pkg.exe");
    Put("Temp/pkg.txt");
    // A 2x clock: a text has half a second of real time to be painted
    // before the restart that follows it ends the program.
    ProcessResult r =
        RunOnDevice(kSweeper, c.command_line, {"--clock-scale", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(!OnDevice("Temp/pkg.exe"), c.deleted);
    EXPECT_TRUE(OnDevice("Temp/pkg.txt"));
    if (c.seconds < 0) {
      EXPECT_TRUE(Events("show").empty());
    } else if (c.seconds == 0) {
      // The restart is asked for while the dialog comes up: it may end the
      // program before the dialog is on screen.
      EXPECT_LE(Events("show").size(), 1u);
      EXPECT_TRUE(Texts(kSweeper, 1002).empty());
    } else {
      ASSERT_EQ(Events("show").size(), 1u);
      EXPECT_EQ(Events("show")[0]["texts"].Str("1002"),
                "");  // not the template's
      // The count starts at the seconds read; a text still queued when the
      // restart comes is never painted.
      const auto texts = Texts(kSweeper, 1002);
      ASSERT_GE(texts.size(), 1u);
      EXPECT_LE(static_cast<int>(texts.size()), c.seconds);
      for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i],
                  "\nReboot in " +
                      std::to_string(c.seconds - static_cast<int>(i)) +
                      " seconds...");
      }
    }
    EXPECT_EQ(Events("restart").size(), c.restart ? 1u : 0u);
    ASSERT_EQ(Events("start").size(), 1u);
    EXPECT_EQ(Events("start")[0].Str("cmdline"), c.command_line);
  }
}

TEST_F(SweeperTest, AReadOnlyPackageIsDeleted) {
  Put("Temp/pkg.exe");
  std::filesystem::permissions(root_ + "/Temp/pkg.exe",
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  ASSERT_EQ(RunOnDevice(kSweeper, "\\Temp\\pkg.exe").exit_code, 0);
  EXPECT_FALSE(OnDevice("Temp/pkg.exe"));
}

TEST_F(SweeperTest, APackageThatNeverFreesIsGivenUpAfterAMinute) {
  // A folder named like the package can never be deleted as a file.
  std::filesystem::create_directories(root_ + "/Temp/stuck.exe");
  ProcessResult r =
      RunOnDevice(kSweeper, "\\Temp\\stuck.exe|1", {"--clock-scale", "50"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto shows = Events("show");
  ASSERT_EQ(shows.size(), 1u);
  const double waited = shows[0].Num("t") - Events("start")[0].Num("t");
  EXPECT_GE(waited, 59.0);
  EXPECT_LE(waited, 90.0);  // 600 ms of real time for the dialog to come up
  EXPECT_EQ(Events("restart").size(), 1u);
}

TEST_F(SweeperTest, SecondsBeyondTheRangeAreHeldAtItsEnd) {
  ProcessResult r = RunOnDevice(kSweeper, "\\none.exe|99999999999",
                                {"--press", "Reboot now@5"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto texts = Texts(kSweeper, 1002);
  ASSERT_GE(texts.size(), 1u);
  EXPECT_EQ(texts[0], "\nReboot in 2147483647 seconds...");
  EXPECT_EQ(Events("restart").size(), 1u);
}

TEST_F(SweeperTest, KeysOnTheCountdown) {
  // The focus is on "Reboot now", so Enter clicks it; Escape closes the
  // dialog and the count ends without a restart. The count is far longer
  // than the run's time limit, so only the key can end it.
  struct {
    const char* key;
    bool restart;
  } cases[] = {{"enter@0", true}, {"escape@0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ProcessResult r = RunOnDevice(kSweeper, "\\none.exe|600", {"--key", c.key});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(Events("restart").size(), c.restart ? 1u : 0u);
    EXPECT_EQ(Events("reboot").size(), c.restart ? 1u : 0u);
    if (!c.restart) {
      EXPECT_EQ(Events("close").size(), 1u);
    }
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
}

}  // namespace
