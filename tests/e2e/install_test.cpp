// Packages installed by sfxstub on the emulated device, handed over to
// sweeper, and every way a run fails.
#include <chrono>
#include <regex>

#include "e2e/install_fixture.h"

namespace {

using testing_support::FileText;
using testing_support::JsonValue;
using testing_support::ProcessResult;
using testing_support::RawPackage;

// The device path where install places the package, and the program name its journal events carry.
const char kStub[] = "\\Temp\\setup.exe";
// Where the finished install leaves the helper and starts it from.
const char kSweeper[] = "\\Windows\\sweeper.exe";

class InstallTest : public testing_support::InstallTest {
 protected:
  // Three entries in three folders, one of them 300000 bytes. The status texts list them in the
  // reverse order of adding: app.exe, app.dat, readme.txt.
  RawPackage ThreeFiles() {
    RawPackage p = Package();
    Add(&p, u"\\My Documents\\readme.txt", "read me");
    Add(&p, u"\\Program Files\\App\\data\\app.dat", std::string(300000, 'd'));
    Add(&p, u"\\Program Files\\App\\app.exe", "program");
    return p;
  }
};

TEST_F(InstallTest, SuccessInstallsHandsOverCountsDownAndRestarts) {
  RawPackage p = ThreeFiles();
  p.delete_list = "\\Program Files\\App\\old.dll";
  std::filesystem::create_directories(root_ + "/Program Files/App");
  std::ofstream(root_ + "/Program Files/App/old.dll") << "old";
  // The countdown is timed on a slow clock: 0.5 device seconds are 250 ms.
  ProcessResult r = Install(Write(p), {"--clock-scale", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  EXPECT_EQ(Texts(kStub, 1000),
            (std::vector<std::string>{"Files are being deleted...", "app.exe",
                                      "app.dat", "readme.txt"}));
  const auto shows = Events("show", kStub);
  ASSERT_EQ(shows.size(), 1u);
  // The status control 1000 starts out empty when the dialog is shown.
  EXPECT_EQ(shows[0]["texts"].Str("1000"), "");  // never "Text"
  EXPECT_EQ(FileText(root_ + "/My Documents/readme.txt"), "read me");
  EXPECT_EQ(FileText(root_ + "/Program Files/App/data/app.dat"),
            std::string(300000, 'd'));
  EXPECT_EQ(FileText(root_ + "/Program Files/App/app.exe"), "program");
  EXPECT_FALSE(OnDevice("Program Files/App/old.dll"));
  // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing both executables' bytes.
  EXPECT_TRUE(FileText(root_ + "/Windows/sweeper.exe") ==
              FileText(testing_support::BinDir() + "/sweeper.exe"));
  // On success the package copy in \Temp is removed; the failure cases expect it to stay.
  EXPECT_FALSE(OnDevice("Temp/setup.exe"));
  EXPECT_TRUE(Events("msgbox").empty());

  // sweeper starts after sfxstub has ended, with the package's path.
  const auto starts = Events("start", kSweeper);
  ASSERT_EQ(starts.size(), 1u);
  // The command line is the package path, "|", then 10, which matches the ten countdown texts
  // below.
  EXPECT_EQ(starts[0].Str("cmdline"), "\\Temp\\setup.exe|10");
  ASSERT_EQ(Events("exit", kStub).size(), 1u);
  EXPECT_EQ(Events("exit", kStub)[0].Num("code"), 0);

  std::vector<double> times;
  std::vector<std::string> texts;
  for (const JsonValue& e : Events("text", kSweeper)) {
    texts.push_back(e.Str("text"));
    times.push_back(e.Num("t"));
  }
  std::vector<std::string> expected;
  // The expected texts run from 10 down to 1, each starting with a newline.
  for (int n = 10; n >= 1; --n) {
    expected.push_back("\nReboot in " + std::to_string(n) + " seconds...");
  }
  EXPECT_EQ(texts, expected);
  // Each pause is a plain sleep: a tick may come late, and lateness adds
  // up, but none comes early, and the whole count is not twice as long.
  const double margin = 0.5;
  const auto reboots = Events("reboot", kSweeper);
  ASSERT_EQ(reboots.size(), 1u);
  // The reboot's time is added so that the last gap, from "1 seconds" to the reboot, is checked
  // too: 11 times give 10 gaps.
  times.push_back(reboots[0].Num("t"));
  for (size_t i = 1; i < times.size(); ++i) {
    // Each gap must be at least 1.0 - 0.5 = 0.5 device seconds.
    EXPECT_GE(times[i] - times[i - 1], 1.0 - margin) << i;
  }
  // The whole count may span at most 10 * 1.5 = 15 device seconds.
  EXPECT_LE(times.back() - times.front(), 10 * 1.5);
  EXPECT_EQ(Events("restart").size(), 1u);
  // The restart comes from the helper, never from the stub.
  EXPECT_TRUE(Events("reboot", kStub).empty());
}

// Without a delete list the deletion status never appears. "Reboot now" at time 0 ends the
// countdown at once.
TEST_F(InstallTest, NoDeleteListNoDeleteStatus) {
  ProcessResult r = Install(Write(ThreeFiles()), {"--press", "Reboot now@0"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Texts(kStub, 1000),
            (std::vector<std::string>{"app.exe", "app.dat", "readme.txt"}));
}

// The delivered stub carries one empty file, dummy.txt, and a delete list, so the deletion status
// shows. The helper is handed the stub under its own file name in \Temp.
TEST_F(InstallTest, TheDeliveredStubInstallsItsEmptyFile) {
  ProcessResult r = Install(testing_support::BinDir() + "/sfxstub.exe",
                            {"--press", "Reboot now@0"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_TRUE(OnDevice("dummy.txt"));
  EXPECT_EQ(FileText(root_ + "/dummy.txt"), "");
  EXPECT_EQ(
      Texts("\\Temp\\sfxstub.exe", 1000),
      (std::vector<std::string>{"Files are being deleted...", "dummy.txt"}));
  ASSERT_EQ(Events("start", kSweeper).size(), 1u);
  EXPECT_EQ(Events("start", kSweeper)[0].Str("cmdline"),
            "\\Temp\\sfxstub.exe|10");
}

// make changes the package or the device before the run, options are extra cedevice flags, and
// message is the box text that comes before its "Last Error" line.
struct FailureCase {
  const char* name;
  void (*make)(RawPackage* p, const std::string& root);
  std::vector<std::string> options;
  std::string message;
};

class FailureTest : public InstallTest,
                    public ::testing::WithParamInterface<FailureCase> {};

// Lets gtest print a parameter as its case name.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

TEST_P(FailureTest, OneMessageBoxThenTheRestart) {
  const FailureCase& c = GetParam();
  RawPackage p = ThreeFiles();
  c.make(&p, root_);
  // OK is pressed half a device second in, closing the box so that the run goes on to its restart.
  std::vector<std::string> options = c.options;
  options.insert(options.end(), {"--press", "OK@0.5"});
  // InstallOrRun, because install refuses a damaged signature; that package is copied to \Temp and
  // run there instead.
  ProcessResult r = InstallOrRun(Write(p), options);
  // The summary leads with the stub's own words; the status tells CI.
  ASSERT_EQ(r.exit_code, 3) << r.out << r.err;
  // rfind at position 0 returns 0 only when the output starts with the prefix.
  EXPECT_EQ(r.out.rfind("cedevice: installation failed: " + c.message, 0), 0u)
      << r.out;
  const auto boxes = Events("msgbox", kStub);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Str("caption"), "Result");
  const std::string text = boxes[0].Str("text");
  // Parentheses, dots and exclamation marks in the message are escaped ($& is the whole match), so
  // they match literally: "Checksum error!" becomes "Checksum error\\!". The text must then end
  // with a newline, "Last Error: " and an integer that may be negative.
  EXPECT_TRUE(std::regex_match(
      text, std::regex(std::regex_replace(c.message, std::regex(R"([().!])"),
                                          R"(\$&)") +
                       "\nLast Error: -?[0-9]+")))
      << text;
  const auto presses = Events("press", kStub);
  const auto reboots = Events("reboot", kStub);
  ASSERT_EQ(presses.size(), 1u);
  ASSERT_EQ(reboots.size(), 1u);
  // The restart comes no earlier than the press, so the box was answered first.
  EXPECT_GE(reboots[0].Num("t"), presses[0].Num("t"));
  EXPECT_TRUE(Events("start", kSweeper).empty());
  // A failed run leaves the package in \Temp.
  EXPECT_TRUE(OnDevice("Temp/setup.exe"));
  EXPECT_EQ(Events("restart").size(), 1u);
}

// no_space fails because 100000 free bytes are fewer than the 300000-byte data file alone needs.
INSTANTIATE_TEST_SUITE_P(
    Install, FailureTest,
    ::testing::Values(
        FailureCase{"signature",
                    [](RawPackage* p, const std::string&) {
                      // The last character differs, so the trailer's signature no longer matches.
                      p->signature = testing_support::Utf16Le(u"!TALVERO_SFX?");
                    },
                    {},
                    "Signature is invalid (INVALID_SIG)"},
        FailureCase{"no_data",
                    [](RawPackage* p, const std::string&) { p->count = 0; },
                    {},
                    "Archive contains no data"},
        FailureCase{"no_space",
                    [](RawPackage*, const std::string&) {},
                    {"--free-bytes", "100000"},
                    "Not enough space to extract!"},
        FailureCase{"checksum",
                    [](RawPackage* p, const std::string&) {
                      // The third record's digest is that of other content, so checking its data
                      // fails.
                      p->records[2].digest = testing_support::Utf16Le(
                          testing_support::Md5Text("other"));
                    },
                    {},
                    "Checksum error!"},
        FailureCase{"create",
                    [](RawPackage*, const std::string& root) {
                      // A folder stands where app.exe is to be written, so creating that file
                      // fails.
                      std::filesystem::create_directories(
                          root + "/Program Files/App/app.exe/inside");
                    },
                    {},
                    "Error creating output file!"},
        FailureCase{"read",
                    [](RawPackage* p, const std::string&) {
                      // A size of 50000000 reaches far past the package's data, so the read comes
                      // up short.
                      p->records[2].size = 50000000;
                      p->records[2].digest =
                          testing_support::Utf16Le(std::u16string(32, u'0'));
                    },
                    {},
                    "Could not read from source!"}),
    [](const auto& param_info) { return param_info.param.name; });

// The restart returns instead of ending the device. The stub exits with code 0, but cedevice still
// reports the failed install as 3, and the helper never starts.
TEST_F(InstallTest, WhenTheRestartReturnsAFailedStubStillEnds) {
  RawPackage p = ThreeFiles();
  p.count = 0;
  ProcessResult r =
      Install(Write(p), {"--press", "OK@0.2", "--reboot", "returns"});
  ASSERT_EQ(r.exit_code, 3) << r.out << r.err;
  ASSERT_EQ(Events("reboot", kStub).size(), 1u);
  EXPECT_TRUE(Events("restart").empty());
  ASSERT_EQ(Events("exit", kStub).size(), 1u);
  EXPECT_EQ(Events("exit", kStub)[0].Num("code"), 0);
  EXPECT_TRUE(Events("start", kSweeper).empty());
}

TEST_F(InstallTest, WhenTheRestartReturnsTheCountdownWaitsForRebootNow) {
  // The press comes 10 device seconds (half a second) after the count ends.
  ProcessResult r = Install(
      Write(ThreeFiles()), {"--reboot", "returns", "--press", "Reboot now@20"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto reboots = Events("reboot", kSweeper);
  // With the restart returning, the count's own reboot does not end the run; only the later
  // "Reboot now" gives the second one.
  ASSERT_EQ(reboots.size(), 2u);  // the count's, then "Reboot now"
  const auto texts = Texts(kSweeper, 1002);
  ASSERT_EQ(texts.size(), 10u);
  // Ten texts, the last being "1 seconds", which stays shown while the helper waits.
  EXPECT_EQ(texts.back(), "\nReboot in 1 seconds...");
  const auto presses = Events("press", kSweeper);
  ASSERT_EQ(presses.size(), 1u);
  // The first reboot comes before the press, the second after it.
  EXPECT_LT(reboots[0].Num("t"), presses[0].Num("t"));
  EXPECT_GE(reboots[1].Num("t"), presses[0].Num("t"));
  EXPECT_EQ(Events("close", kSweeper).size(), 1u);
  ASSERT_EQ(Events("exit", kSweeper).size(), 1u);
  EXPECT_EQ(Events("exit", kSweeper)[0].Num("code"), 0);
}

TEST_F(InstallTest, RebootNowInTheMiddleOfTheCount) {
  // How many texts came before the press depends on when it lands; what
  // holds wherever it lands: the texts so far in order, the press's restart
  // and no other.
  ProcessResult r = Install(Write(ThreeFiles()), {"--press", "Reboot now@3.5"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto texts = Texts(kSweeper, 1002);
  ASSERT_GE(texts.size(), 1u);
  // The press at 3.5 device seconds lands inside the ten-second count, so some but not all texts
  // appear.
  EXPECT_LT(texts.size(), 10u);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i],
              "\nReboot in " + std::to_string(10 - i) + " seconds...");
  }
  const auto presses = Events("press", kSweeper);
  const auto reboots = Events("reboot", kSweeper);
  ASSERT_EQ(presses.size(), 1u);
  ASSERT_EQ(reboots.size(), 1u);
  EXPECT_GE(reboots[0].Num("t"), presses[0].Num("t"));
  // No text is written after the reboot the press caused.
  for (const JsonValue& e : Events("text", kSweeper)) {
    EXPECT_LE(e.Num("t"), reboots[0].Num("t"));
  }
  EXPECT_EQ(Events("restart").size(), 1u);
}

// The owner's write permission is removed, yet the install must still replace the file with the
// built sweeper.
TEST_F(InstallTest, AReadOnlySweeperFromAnEarlierInstallIsReplaced) {
  std::filesystem::create_directories(root_ + "/Windows");
  std::ofstream(root_ + "/Windows/sweeper.exe") << "an older helper";
  std::filesystem::permissions(root_ + "/Windows/sweeper.exe",
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  ProcessResult r = Install(Write(ThreeFiles()), {"--press", "Reboot now@0"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(FileText(root_ + "/Windows/sweeper.exe") ==
              FileText(testing_support::BinDir() + "/sweeper.exe"));
  EXPECT_EQ(Events("start", kSweeper).size(), 1u);
}

// Escape and Enter both reach the stub (two key events), yet the status dialog keeps running
// through all three file texts.
TEST_F(InstallTest, OkAndCancelDoNotEndTheStatusDialog) {
  ProcessResult r = Install(
      Write(ThreeFiles()),
      {"--key", "escape@0", "--key", "enter@0", "--press", "Reboot now@0"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Events("key", kStub).size(), 2u);
  EXPECT_EQ(Texts(kStub, 1000).size(), 3u);
  EXPECT_TRUE(OnDevice("My Documents/readme.txt"));
  EXPECT_EQ(Events("start", kSweeper).size(), 1u);
}

TEST_F(InstallTest, NoTimerOrNoThreadStillInstalls) {
  // SELFEXTRACT_FAULTS makes the named call fail. The device is rebuilt with init each round, so
  // the first round's install cannot affect the second.
  for (const char* fault : {"SetTimer:1", "CreateThread:1"}) {
    std::filesystem::remove_all(root_);
    ASSERT_EQ(Cedevice({"init", "--root", root_}).exit_code, 0);
    ProcessResult r = Install(Write(ThreeFiles()), {"--press", "Reboot now@0"},
                              {std::string("SELFEXTRACT_FAULTS=") + fault});
    ASSERT_EQ(r.exit_code, 0) << fault << r.out << r.err;
    EXPECT_EQ(Texts(kStub, 1000).size(), 3u) << fault;
    EXPECT_TRUE(OnDevice("Program Files/App/app.exe")) << fault;
    EXPECT_EQ(Events("start", kSweeper).size(), 1u) << fault;
  }
}

TEST_F(InstallTest, ALongPackagePathReachesTheHelperWhole) {
  // "\Temp\" and 252 characters: 258 in all, so the path, "|" and "10"
  // pass 260.
  const std::string name = std::string(248, 'p') + ".exe";
  ProcessResult r =
      Install(Write(ThreeFiles(), name), {"--press", "Reboot now@0"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(Events("start", kSweeper).size(), 1u);
  EXPECT_EQ(Events("start", kSweeper)[0].Str("cmdline"),
            "\\Temp\\" + name + "|10");
  // The long-named package is still removed from \Temp.
  EXPECT_FALSE(OnDevice("Temp/" + name));
}

// What a CI job reads: the exit status and the summary's first line.
TEST_F(InstallTest, TheOutcomeOfAnInstall) {
  // line_end defaults to empty, and the zero-length suffix then always compares equal, so only the
  // cases that set it check how the first line ends.
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int exit_code;
    std::string first_line;  // the start of it
    std::string line_end = "";
  } cases[] = {
      {"installed",
       {"--press", "Reboot now@0"},
       0,
       "cedevice: installed: the stub handed over to \\Windows\\sweeper.exe; "
       "the device restarted"},
      {"failed",
       {"--free-bytes", "1000", "--press", "OK@0"},
       3,
       "cedevice: installation failed: Not enough space to extract! (Last "
       "Error: "},
      // Nobody presses OK: still a failed install, not a timeout.
      {"failed, box left open",
       {"--free-bytes", "1000", "--timeout", "1", "--wait-for-input"},
       3,
       "cedevice: installation failed: Not enough space to extract! (Last "
       "Error: ",
       "; then timed out after 1 s with the message box open\n"},
      // The restart returns and nobody presses "Reboot now".
      {"timed out",
       {"--reboot", "returns", "--timeout", "3"},
       1,
       "cedevice: timed out after 3 s; every device program was ended\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_);
    ASSERT_EQ(Cedevice({"init", "--root", root_}).exit_code, 0);
    // The arguments are built by hand to choose the journal and a clock scale of 20 for each case.
    std::vector<std::string> args = {
        "install",       "--root", root_, "--journal", dir_ + "/journal.jsonl",
        "--clock-scale", "20"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Write(ThreeFiles()));
    ProcessResult r = Cedevice(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.first_line, 0), 0u) << c.what << "\n" << r.out;
    // The first line with its newline. Without a newline, find gives npos, and npos + 1 wraps to
    // 0, so the line is empty.
    const std::string line = r.out.substr(0, r.out.find('\n') + 1);
    // min keeps substr in range when the line is shorter than the expected ending.
    EXPECT_EQ(
        line.substr(line.size() - std::min(line.size(), c.line_end.size())),
        c.line_end)
        << c.what << "\n"
        << line;
  }
}

// A CI job has no terminal: the failed install's message box is answered
// for it, on the fast clock, and the job learns of the failure in seconds.
TEST_F(InstallTest, WithoutATerminalAFailedInstallEndsInSeconds) {
  // No --press and no terminal: cedevice answers the box with Enter after 1 s by itself.
  const auto start = std::chrono::steady_clock::now();
  ProcessResult r = Cedevice({"install", "--root", root_, "--journal",
                              dir_ + "/journal.jsonl", "--free-bytes", "1000",
                              Write(ThreeFiles())});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
  // Wall-clock time, not device time.
  EXPECT_LT(took, std::chrono::seconds(15));
  EXPECT_EQ(r.out.rfind("cedevice: installation failed: Not enough space to "
                        "extract! (Last Error: ",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("answered by cedevice (no terminal; --wait-for-input "
                       "waits instead):\n  " +
                       std::string(kStub) +
                       " message box \"Result\": Enter (its default "
                       "button) after 1 s\n"),
            std::string::npos)
      << r.out;
  const auto answers = Events("answer", kStub);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].Str("window"), "Result");
  EXPECT_EQ(answers[0].Str("key"), "enter");
  // auto marks an answer cedevice gave by itself, not a scripted press.
  EXPECT_TRUE(answers[0]["auto"].boolean);
  // The answer closed the box: the run went on, and no timeout ended it.
  EXPECT_EQ(Events("close", kStub).size(), 1u);
  EXPECT_TRUE(Events("timeout").empty());
}

}  // namespace
