// cedevice install of several packages: each after the restart that ended
// the one before, stopping at the first that does not install, with one
// journal and one power counter across the sequence.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install_fixture.h"

namespace {

using testing_support::InstallTest;
using testing_support::JsonValue;
using testing_support::Md5Text;
using testing_support::ProcessResult;

// Builds four packages in SetUp. InstallAll hands any subset of them to one cedevice install, and
// Renew resets the device between cases so that no case sees another's files.
class SequenceTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // Writes a package under the given name, in which every file holds "data of " followed by that
    // name.
    auto make = [&](const std::string& name,
                    const std::vector<std::u16string>& files) {
      auto p = Package();
      for (const auto& f : files) Add(&p, f, "data of " + name);
      Write(p, name);
    };
    make("a.exe", {u"\\A\\a.txt"});
    make("b.exe", {u"\\B\\1.txt", u"\\B\\2.txt", u"\\B\\3.txt"});
    make("c.exe", {u"\\C\\c.txt"});
    auto bad = Package();
    // The entry holds "data" but carries the digest of "other data", so bad.exe is the package
    // that fails its digest check in the cases below.
    bad.Add(u"\\Bad\\x.txt", "data", Md5Text("other data"));
    Write(bad, "bad.exe");
  }

  ProcessResult InstallAll(const std::vector<std::string>& packages,
                           const std::vector<std::string>& extra = {}) {
    // The shared options and extra go before the packages, and the package paths follow in the
    // order they are to install.
    std::vector<std::string> args = {"install"};
    for (const auto& a : Common(extra)) args.push_back(a);
    for (const auto& p : packages) args.push_back(Path(p));
    return Cedevice(args);
  }

  // A fresh device for the next run.
  void Renew() {
    // Clears the whole root before init, so files from the previous case cannot survive into this
    // one.
    std::filesystem::remove_all(root_);
    ASSERT_EQ(Cedevice({"init", "--root", root_}).exit_code, 0);
  }
};

TEST_F(SequenceTest, StopsAtTheFirstPackageThatDoesNotInstall) {
  // Paths in on_device and not_on_device are relative to root_. not_run must be the tail of
  // packages, because the count of started packages is taken as packages.size() minus
  // not_run.size().
  struct Case {
    const char* name;
    std::vector<std::string> packages;
    int exit_code;
    std::vector<std::string> on_device, not_on_device;
    std::vector<std::string> not_run;
  };
  // In "the second fails its digest", a.exe and bad.exe start (3 - 1 = 2). Bad/x.txt stays on the
  // device despite the failure, c.exe never runs, and the exit code is 3.
  const Case cases[] = {
      {"all install",
       {"a.exe", "b.exe", "c.exe"},
       0,
       {"A/a.txt", "B/3.txt", "C/c.txt"},
       {"Temp/a.exe", "Temp/b.exe", "Temp/c.exe"},
       {}},
      {"the second fails its digest",
       {"a.exe", "bad.exe", "c.exe"},
       3,
       {"A/a.txt", "Bad/x.txt"},
       {"C", "Temp/c.exe"},
       {"c.exe"}},
      {"the first fails", {"bad.exe", "a.exe"}, 3, {}, {"A"}, {"a.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    // OK to the failed stub's message box, in whichever package shows it.
    ProcessResult r = InstallAll(c.packages, {"--press", "OK"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    for (const auto& f : c.on_device) EXPECT_TRUE(OnDevice(f)) << f;
    for (const auto& f : c.not_on_device) EXPECT_FALSE(OnDevice(f)) << f;
    const auto started = Events("package");
    ASSERT_EQ(started.size(), c.packages.size() - c.not_run.size()) << r.out;
    for (size_t i = 0; i < started.size(); ++i) {
      // The journal's index counts from 0, while the printed "package i of n" line counts from 1.
      EXPECT_EQ(started[i].Num("index"), static_cast<double>(i));
      EXPECT_EQ(started[i].Str("package"), Path(c.packages[i]));
      // Each package is started from \Temp under its own name on the device.
      EXPECT_EQ(started[i].Str("path"), "\\Temp\\" + c.packages[i]);
      EXPECT_NE(r.out.find("package " + std::to_string(i + 1) + " of " +
                           std::to_string(c.packages.size()) + ": " +
                           Path(c.packages[i]) + "\n"),
                std::string::npos)
          << r.out;
    }
    for (const auto& p : c.not_run) {
      EXPECT_NE(r.out.find(Path(p) + ": not run"), std::string::npos) << r.out;
    }
  }
}

TEST_F(SequenceTest, ThePowerCounterSpansTheSequence) {
  // Count 0 cuts nothing. It only records in the "power" event how many device-changing calls
  // a.exe alone makes.
  ProcessResult alone = InstallAll({"a.exe"}, {"--power-cut", "0"});
  ASSERT_EQ(alone.exit_code, 0) << alone.out << alone.err;
  const auto counted = Events("power");
  ASSERT_EQ(counted.size(), 1u);
  const int calls_a = static_cast<int>(counted[0].Num("calls"));

  // The cleanup helper's retries make the count vary a little from run to
  // run: the first cut past a.exe's calls that lands in b.exe shows it.
  bool landed_in_b = false;
  // Starts one call past a.exe's count and tries at most 39 counts, stopping at the first cut that
  // lands in b.exe.
  for (int n = calls_a + 1; n < calls_a + 40 && !landed_in_b; ++n) {
    SCOPED_TRACE(testing::Message() << "power cut before call " << n);
    Renew();
    ProcessResult r = InstallAll({"a.exe", "b.exe", "c.exe"},
                                 {"--power-cut", std::to_string(n)});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const auto journal = Journal();
    std::vector<std::string> order;
    std::string cut_path;
    for (const JsonValue& e : journal) {
      if (e.Str("ev") == "package") order.push_back(e.Str("path"));
      if (e.Str("ev") == "power-cut") {
        order.push_back("cut");
        cut_path = e.Str("path");
      }
    }
    // rfind with position 0 is a prefix test. Cuts outside \B\, for example late in a.exe or on
    // b.exe's own package, are skipped.
    if (cut_path.rfind("\\B\\", 0) != 0) continue;
    landed_in_b = true;
    EXPECT_EQ(order, (std::vector<std::string>{"\\Temp\\a.exe", "\\Temp\\b.exe",
                                               "cut"}));
    EXPECT_NE(r.out.find(Path("c.exe") + ": not run"), std::string::npos)
        << r.out;
    EXPECT_TRUE(OnDevice("A/a.txt"));
    EXPECT_FALSE(OnDevice("C"));
    const auto power = Events("power");
    ASSERT_EQ(power.size(), 1u);
    // The counter covers the whole sequence and counts only the calls made before the cut, so a
    // cut before call n reports n - 1.
    EXPECT_EQ(power[0].Num("calls"), n - 1);
  }
  EXPECT_TRUE(landed_in_b);
}

}  // namespace
