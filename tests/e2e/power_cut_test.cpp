// Power cuts during an install: for every device-changing call of an
// uninterrupted install, the power goes just before it; the package is then
// started again from where it lies (if the cleanup helper has not deleted
// it yet), and the device must end exactly as after an uninterrupted
// install.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "e2e/install_fixture.h"

namespace {

namespace fs = std::filesystem;

class PowerCutTest : public testing_support::InstallTest {
 protected:
  // The device before the install: a file and a tree for the delete list,
  // and a library that the package replaces.
  void Lay() {
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_ + "/Data/tree/sub");
    fs::create_directories(root_ + "/Windows");
    std::ofstream(root_ + "/Data/gone.txt") << "old data";
    std::ofstream(root_ + "/Data/tree/sub/x.txt") << "old tree";
    std::ofstream(root_ + "/Windows/old.dll") << "old library";
    // Adopted as a device, as it is.
    EXPECT_EQ(Cedevice({"init", "--root", root_}).exit_code, 0);
  }

  std::string MakePackage() {
    testing_support::RawPackage p = Package();
    p.delete_list = "\\Data\\gone.txt|\\Data\\tree|";
    Add(&p, u"\\Windows\\old.dll", "new library");
    Add(&p, u"\\Program Files\\App\\Deep\\app.txt", std::string(3000, 'a'));
    return Write(p);
  }

  // Every file and folder with its writability and contents.
  std::map<std::string, std::string> State() const {
    std::map<std::string, std::string> state;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      struct stat st;
      EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
      std::string value = S_ISDIR(st.st_mode) ? "folder" : "file";
      value += (st.st_mode & S_IWUSR) ? " rw" : " ro";
      if (S_ISREG(st.st_mode)) {
        value += " " + testing_support::FileText(e.path().string());
      }
      state[fs::relative(e.path(), root_).generic_string()] = value;
    }
    return state;
  }

  std::vector<std::string> Fast(std::vector<std::string> args) {
    // Fast, but the helper's one-minute wait for the package must outlast
    // the stub's end on a slow host (0.6 s of real time).
    args.insert(args.end(), {"--clock-scale", "100"});
    return args;
  }
};

TEST_F(PowerCutTest, AnInstallCutAtEveryStepEndsAsAnUninterruptedOne) {
#if defined(__SANITIZE_THREAD__)
  // Programs built with the thread sanitizer take longer to end than the
  // helper's one-minute wait lasts on this fast clock; the sweep runs in the
  // other builds, asan included.
  GTEST_SKIP() << "not under the thread sanitizer";
#endif
  const std::string package = MakePackage();
  Lay();
  auto r = Install(package, Fast({"--power-cut", "0"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto counted = Events("power");
  ASSERT_EQ(counted.size(), 1u) << r.out;
  const int calls = static_cast<int>(counted[0].Num("calls"));
  const auto expected = State();
  ASSERT_FALSE(OnDevice("Temp/setup.exe"));
  ASSERT_EQ(expected.at("Windows/old.dll"), "file rw new library");
  ASSERT_EQ(expected.count("Data/tree"), 0u);
  // Deletions, folders, the two entries and the helper: well above a dozen.
  ASSERT_GT(calls, 12);

  // The count varies from run to run (the helper retries the deletion of
  // the package while the stub still holds it, more often on a loaded
  // host), so the sweep goes on until the power stays on.
  for (int n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "power cut before call " << n);
    Lay();
    r = Install(package, Fast({"--power-cut", std::to_string(n)}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const auto cuts = Events("power-cut");
    const bool stayed_on = cuts.empty();
    if (stayed_on) {
      // The deletions, folders, entries and the helper were all swept.
      EXPECT_GT(n, 12);
      EXPECT_NE(r.out.find("the power stayed on"), std::string::npos) << r.out;
    } else {
      ASSERT_EQ(cuts.size(), 1u) << r.out;
      EXPECT_EQ(cuts[0].Num("call"), n);
      EXPECT_NE(r.out.find("the power was cut before device-changing call " +
                           std::to_string(n) + " (" + cuts[0].Str("op") + " " +
                           cuts[0].Str("path") + ")"),
                std::string::npos)
          << r.out;
      // Every program still running then ends with the power; one that had
      // already ended by itself may still be journalled after the cut, with
      // its own exit code.
      bool cut = false;
      for (const auto& e : testing_support::ParseJsonLines(
               testing_support::FileText(dir_ + "/journal.jsonl"))) {
        cut = cut || e.Str("ev") == "power-cut";
        if (cut && e.Str("ev") == "exit" && e.Str("by") != "power-cut") {
          EXPECT_EQ(e["code"].kind, testing_support::JsonValue::kNumber);
          EXPECT_TRUE(e.Str("by").empty());
        }
      }
      EXPECT_TRUE(Events("restart").empty());
    }
    if (OnDevice("Temp/setup.exe")) {
      r = RunOnDevice("\\Temp\\setup.exe", "", Fast({}));
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    EXPECT_EQ(State(), expected);
    if (HasFailure() || stayed_on) return;
  }
}

TEST_F(PowerCutTest, WrongCountsAreRefused) {
  // The count is 32 bits, shared between programs as every target can.
  for (const char* bad :
       {"-1", "x", "", "3x", "4294967295", "18446744073709551617"}) {
    auto r = Cedevice({"run", "--root", root_, "--power-cut", bad, "\\a.exe"});
    EXPECT_EQ(r.exit_code, 2) << bad;
    EXPECT_NE(r.err.find("--power-cut"), std::string::npos) << r.err;
  }
}

}  // namespace
