// The same scenarios on both platforms: each package, built from the Linux
// stub for the emulated device and from the Windows stub for Wine, runs on
// a device folder made the same way, with the same presses and keys. The
// two file trees (contents and read-only bits) and the two journals, read
// program by program, must agree; where the platforms are known to differ,
// the case says how and why. A run tests one Windows architecture:
// conformance_tests --arch=x64|x86 [gtest flags].
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/device_tree.h"
#include "platforms/known_differences.h"
#include "platforms/platform.h"
#include "platforms/story.h"
#include "support/json_lines.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "wine/wine_session.h"

namespace {

namespace fs = std::filesystem;
using platforms::Existing;
using platforms::kMarker;
using platforms::kPackage;
using platforms::kSweeper;
using platforms::Outcome;
using platforms::Scenario;
using testing_support::FileText;
using testing_support::ProcessResult;
using testing_support::WinePlatform;

// The architecture this run tests, from --arch.
const WinePlatform* g_platform = nullptr;

const platforms::KnownDifferences& Known() {
  static const platforms::KnownDifferences* known = [] {
    auto* table = new platforms::KnownDifferences();
    std::string error;
    if (!table->Load(FileText(SELFEXTRACT_PLATFORMS_DOC), &error)) {
      ADD_FAILURE() << SELFEXTRACT_PLATFORMS_DOC << ": " << error;
    }
    return table;
  }();
  return *known;
}

class Conformance : public testing_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // Wine may run as another user, who must reach the folders inside.
    fs::permissions(dir_, fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    std::string why;
    wine_ = testing_support::WineSession::Get(*g_platform, &why);
    ASSERT_NE(wine_, nullptr)
        << "Wine (" << g_platform->name << ") did not start: " << why;
    device_platform_ =
        platforms::MakeEmulatedDevice("device-x64", testing_support::BinDir());
    wine_platform_ = platforms::MakeWine(*g_platform);
  }

  // Runs `s` on the emulated device (whose cedevice must end with
  // `device_exit`: 3 for a failed install) and under Wine, side by side:
  // the two share nothing but the scenario.
  void Run(const Scenario& s, int device_exit = 0) {
    const std::string device_work = dir_ + "/" + device_platform_->name();
    const std::string wine_work = dir_ + "/" + wine_platform_->name();
    fs::create_directories(device_work);
    fs::create_directories(wine_work);
    device_platform_->Prepare(s, device_work);
    wine_platform_->Prepare(s, wine_work);
    device_ = wine_out_ = Outcome();
    bool device_ran = false;
    std::string device_error, wine_error;
    std::thread device_run([&] {
      device_ran =
          device_platform_->Run(s, device_work, &device_, &device_error);
    });
    const bool wine_ran =
        wine_platform_->Run(s, wine_work, &wine_out_, &wine_error);
    device_run.join();
    ASSERT_TRUE(device_ran) << device_error;
    ASSERT_TRUE(wine_ran) << wine_error;
    ASSERT_EQ(device_.exit_code, device_exit) << device_.output;
    EXPECT_EQ(wine_out_.exit_code, 0) << wine_out_.output;
  }

  // The story of a run as the comparison reads it: the table's rewrites of
  // that platform applied.
  platforms::Story Story(const Outcome& o) {
    const std::string& platform =
        &o == &device_ ? device_platform_->name() : wine_platform_->name();
    platforms::Story story = platforms::StoryOf(o.events);
    for (auto& [prog, lines] : story) {
      for (std::string& line : lines) {
        line = Known().Rewrite(platform, "journal", line);
      }
    }
    return story;
  }

  // Both platforms agree on files and on every program's journal; where a
  // press or key falls within the countdown, on its first text only.
  void ExpectSame(bool countdown_first_text_only = true) {
    ExpectSameFiles();
    auto device_story = Story(device_);
    auto wine_story = Story(wine_out_);
    if (countdown_first_text_only) {
      platforms::CountdownFirstTextOnly(&device_story);
      platforms::CountdownFirstTextOnly(&wine_story);
    }
    EXPECT_EQ(device_story, wine_story)
        << "device:\n"
        << platforms::Show(device_story) << "wine:\n"
        << platforms::Show(wine_story);
  }

  void ExpectSameFiles() {
    std::string differences;
    for (const auto& d : tools::CompareTrees(device_.tree, wine_out_.tree)) {
      differences += tools::Describe(d) + "\n";
    }
    EXPECT_EQ(differences, "");
  }

  bool OnDevice(const std::string& device_path) const {
    return device_.tree.count(tools::FoldedPath(device_path)) != 0;
  }

  std::vector<std::string> Lines(const Outcome& o, const std::string& prog) {
    return Story(o)[tools::FoldedPath(prog)];
  }

  testing_support::WineSession* wine_ = nullptr;
  std::unique_ptr<platforms::Platform> device_platform_, wine_platform_;
  Outcome device_, wine_out_;
};

Scenario Success() {
  Scenario s;
  s.existing = {{"Program Files/App/old.dll", "old"}};
  s.entries = {
      {u"\\My Documents\\readme.txt", "read me"},
      {u"\\Program Files\\App\\data\\deep\\app.dat", std::string(300000, 'd')},
      {u"\\Program Files\\App\\app.exe", "program"}};
  s.delete_list = "\\Program Files\\App\\old.dll";
  s.inputs = {"--press", "Reboot now@0.5"};
  return s;
}

TEST_F(Conformance, SuccessWithNestedDirectoriesAndADeleteList) {
  Run(Success());
  ExpectSame();
  EXPECT_FALSE(OnDevice("\\Temp\\setup.exe"));  // the package went
  EXPECT_FALSE(OnDevice("\\Program Files\\App\\old.dll"));
  const auto sweeper = Lines(wine_out_, kSweeper);
  ASSERT_FALSE(sweeper.empty());
  EXPECT_EQ(sweeper[0], "start \\Temp\\setup.exe|10");
}

TEST_F(Conformance, APackagePathWithSpaces) {
  Scenario s = Success();
  s.package = "\\Temp\\my setup files\\the setup.exe";
  s.existing.push_back({"Temp/my setup files", "", false, true});
  Run(s);
  ExpectSame();
  EXPECT_FALSE(OnDevice("\\Temp\\my setup files\\the setup.exe"));
  const auto sweeper = Lines(wine_out_, kSweeper);
  ASSERT_FALSE(sweeper.empty());
  EXPECT_EQ(sweeper[0], "start \\Temp\\my setup files\\the setup.exe|10");
}

TEST_F(Conformance, FailuresShowTheirMessage) {
  struct Case {
    const char* name;
    Scenario scenario;
  };
  Scenario checksum;
  checksum.entries = {{u"\\a\\first.txt", "first"},
                      {u"\\a\\b\\bad.txt", "bad", true},
                      {u"\\a\\never.txt", "never"}};
  Scenario read_only_target;
  read_only_target.existing = {{"App/app.exe", "old", true}};
  read_only_target.entries = {{u"\\App\\app.exe", "new"}};
  for (Case c : {Case{"checksum", checksum},
                 Case{"read-only target", read_only_target}}) {
    SCOPED_TRACE(c.name);
    c.scenario.inputs = {"--press", "OK@0"};
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::others_exec, fs::perm_options::add);
    Run(c.scenario, 3);
    ExpectSame();
    const auto stub = Lines(wine_out_, kPackage);
    bool message = false;
    for (const auto& line : stub) message |= line.rfind("msgbox ", 0) == 0;
    EXPECT_TRUE(message) << c.name;
  }
}

TEST_F(Conformance, DeleteListItems) {
  struct Case {
    const char* name;
    std::vector<Existing> existing;
    std::string delete_list;
  };
  const Case cases[] = {
      {"read-only file", {{"Old/ro.txt", "ro", true}}, "\\Old\\ro.txt"},
      {"tree with a read-only file inside",
       {{"Old/sub/ro.txt", "ro", true},
        {"Old/sub/deeper/x.txt", "x"},
        {"Old/top.txt", "t"}},
       "\\Old"},
      {"missing items and blanks",
       {{"Keep/k.txt", "k"}},
       " \\None.txt | \\Old\\none |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Scenario s;
    s.existing = c.existing;
    s.delete_list = c.delete_list;
    s.entries = {{u"\\New\\n.txt", "n"}};
    s.inputs = {"--press", "Reboot now@0.5"};
    Run(s);
    ExpectSame();
  }
}

TEST_F(Conformance, TheTemporaryFileMarker) {
  Scenario s;
  const std::string marker(kMarker);
  s.entries = {
      {u"\\Tmp\\" + std::u16string(marker.begin(), marker.end()) +
           u"\\setup.dat",
       "gone"},
      {u"\\Tmp\\a" + std::u16string(marker.begin(), marker.end()) + u".txt",
       "gone too"},
      {u"\\Tmp\\keep.txt", "kept"}};
  s.inputs = {"--press", "Reboot now@0.5"};
  Run(s);
  ExpectSame();
  EXPECT_TRUE(OnDevice("\\Tmp\\keep.txt"));
  EXPECT_FALSE(OnDevice("\\Tmp\\" + marker + "\\setup.dat"));
  EXPECT_TRUE(OnDevice("\\Tmp\\" + marker));
}

TEST_F(Conformance, TheCountdownRunsOut) {
  Scenario s;
  s.command_line = "\\Temp\\none.exe|2";
  // The restart returns on both, and the dialog stays until it is closed:
  // the key comes well after the two seconds.
  s.inputs = {"--key", "escape@6"};
  Run(s);
  ExpectSame(false);
  const auto lines = Lines(wine_out_, kSweeper);
  const std::vector<std::string> expected = {
      "start \\Temp\\none.exe|2",
      "show dialog [] 1002=; buttons=Reboot now;",
      "text 1002 \nReboot in 2 seconds...",
      "text 1002 \nReboot in 1 seconds...",
      "reboot",
      "key escape",
      "close",
      "exit 0"};
  EXPECT_EQ(lines, expected);
}

TEST_F(Conformance, EscapeOnTheCountdownClosesIt) {
  Scenario s;
  s.command_line = "\\Temp\\none.exe|30";
  s.inputs = {"--key", "escape@1.5"};  // after the first text on both
  Run(s);
  ExpectSame();
  for (const auto& line : Lines(wine_out_, kSweeper)) {
    EXPECT_NE(line, "reboot");
  }
}

TEST_F(Conformance, EnterOnTheCountdown) {
  // The device clicks the focused "Reboot now"; desktop Windows (Wine 8)
  // gives a focused plain push button no default status, so Enter is IDOK
  // there and closes the dialog without a restart (docs/platforms.md).
  Scenario s;
  s.command_line = "\\Temp\\none.exe|30";
  s.inputs = {"--key", "enter@1.5"};
  Run(s);
  ExpectSameFiles();
  auto has = [](const std::vector<std::string>& lines, const char* what) {
    return std::find(lines.begin(), lines.end(), what) != lines.end();
  };
  EXPECT_TRUE(has(Lines(device_, kSweeper), "reboot"));
  EXPECT_FALSE(has(Lines(wine_out_, kSweeper), "reboot"));
  EXPECT_TRUE(has(Lines(wine_out_, kSweeper), "close"));
}

TEST_F(Conformance, TheFileTableUnderWine) {
  // The table that win32_tests runs on the emulated device, on an empty
  // drive C:; each row where desktop Windows differs says why.
  const std::string drive = dir_ + "/drive";
  fs::create_directories(drive);
  const ProcessResult r =
      wine_->RunProgram(drive, wine_->ProgramPath("file_table.exe"), {});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("DIFFERS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("expected difference"), std::string::npos) << r.out;
}

// The fullest drawing of windows a terminal showed for `output`, with
// cedevice's redraw (cursor up, clear line or the rest of the screen)
// carried out.
std::string Terminal(const std::string& output) {
  std::vector<std::string> lines(1);
  std::string last_frame;  // the fullest drawing before a clear
  size_t row = 0;
  for (size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\033' && i + 1 < output.size() && output[i + 1] == '[') {
      size_t j = i + 2;
      int n = 0;
      while (j < output.size() &&
             std::isdigit(static_cast<unsigned char>(output[j]))) {
        n = n * 10 + (output[j++] - '0');
      }
      if (j < output.size() && output[j] == 'A') {
        row = row >= static_cast<size_t>(n) ? row - n : 0;
      } else if (j < output.size() && output[j] == 'K') {
        lines[row].clear();
      } else if (j < output.size() && output[j] == 'J') {
        // The whole drawing goes: keep what it showed.
        std::string frame;
        for (const auto& line : lines) {
          if (!line.empty()) frame += line + "\n";
        }
        if (frame.find("+-") != std::string::npos &&
            frame.size() >= last_frame.size()) {
          last_frame = frame;
        }
        lines.resize(row + 1);
        lines[row].clear();
      }
      i = j;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (c != '\r') {
      lines[row] += c;
    }
  }
  std::string out;
  for (const auto& line : lines) {
    if (!line.empty()) out += line + "\n";
  }
  return out.find("+-") == std::string::npos || out.size() < last_frame.size()
             ? last_frame
             : out;
}

// Pictures of the dialogs under Wine beside cedevice's terminal drawing
// of them, for docs/screens.md: scripts/screenshots runs this.
TEST_F(Conformance, Screenshots) {
  const char* out = std::getenv("SELFEXTRACT_SCREENSHOTS");
  if (!out) GTEST_SKIP() << "SELFEXTRACT_SCREENSHOTS names no folder";
  if (std::string(SELFEXTRACT_CONVERT).empty()) {
    GTEST_SKIP() << "no ImageMagick convert to make the pictures";
  }
  struct Shot {
    const char* name;
    const char* caption;
    Scenario scenario;
    int device_exit;
    std::vector<const char*> pictures;  // the driver's, in order of showing
  };
  Scenario install;
  install.entries = {
      {u"\\My Documents\\readme.txt", "read me"},
      {u"\\Program Files\\App\\app.dat", std::string(64 << 20, 'd')},
      {u"\\Program Files\\App\\app.exe", "program"}};
  install.inputs = {"--press", "Reboot now@1.5"};
  Scenario failure;
  failure.entries = {{u"\\Program Files\\App\\app.exe", "program"},
                     {u"\\Program Files\\App\\app.dat", "data", true}};
  failure.inputs = {"--press", "OK@4"};
  // The pictures the driver takes, in order of showing; "" for one not
  // wanted here.
  const Shot shots[] = {
      {"install",
       "An install: the stub's status dialog, then sweeper's countdown",
       install,
       0,
       {"status", "countdown"}},
      {"failure",
       "A failed entry: the result",
       failure,
       3,
       {"", "message-box"}},
  };
  std::string page =
      "# The dialogs under Wine and on the emulated device\n\n"
      "Made by `scripts/screenshots`: each picture is the window as Wine "
      "draws it on the X display (the Windows build), and below it the "
      "same window as `cedevice` draws it on a terminal.\n";
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::others_exec, fs::perm_options::add);
    const std::string pictures = dir_ + "/pictures";
    fs::create_directories(pictures);
    wine_->GiveToWine(pictures);
    std::string windows_folder = "Z:" + pictures;
    for (char& c : windows_folder) {
      if (c == '/') c = '\\';
    }
    Scenario scenario = shot.scenario;
    scenario.driver_options = {"--screenshots", windows_folder};
    Run(scenario, shot.device_exit);
    std::vector<fs::path> bmps;
    for (const auto& e : fs::directory_iterator(pictures))
      bmps.push_back(e.path());
    std::sort(bmps.begin(), bmps.end());
    ASSERT_EQ(bmps.size(), shot.pictures.size());
    page += std::string("\n## ") + shot.caption + "\n\n";
    for (size_t i = 0; i < bmps.size(); ++i) {
      if (std::string(shot.pictures[i]).empty()) continue;
      const std::string png =
          std::string(out) + "/" + shot.pictures[i] + ".png";
      const ProcessResult c = testing_support::RunProcess(
          {SELFEXTRACT_CONVERT, bmps[i].string(), png});
      ASSERT_EQ(c.exit_code, 0) << c.err;
      page += std::string("![") + shot.pictures[i] + "](screens/" +
              shot.pictures[i] + ".png)\n";
    }
    // The same run on a terminal.
    const std::string device_root = dir_ + "/terminal";
    platforms::PrepareDevice(shot.scenario, device_root,
                             testing_support::BinDir());
    std::string command = testing_support::ToolDir() +
                          "/cedevice run --root '" + device_root +
                          "' --clock-scale 4 --reboot returns";
    for (const auto& a : shot.scenario.inputs) command += " '" + a + "'";
    command += std::string(" '") +
               (shot.scenario.entries.empty() ? kSweeper : kPackage) + "' '" +
               shot.scenario.command_line + "'";
    const ProcessResult t = testing_support::RunProcess(
        {"/usr/bin/script", "-qec", command, "/dev/null"}, {"TERM=xterm"});
    ASSERT_EQ(t.exit_code, shot.device_exit) << t.out << t.err;
    std::string screen = Terminal(t.out);
    // The boxes, without the summary that follows them.
    screen = screen.substr(
        0, std::min(screen.find("\n== cedevice"), screen.find("\ncedevice:")));
    page += "\nOn the emulated device (`cedevice`, on a terminal):\n\n```\n" +
            screen + "\n```\n";
  }
  std::ofstream(std::string(out) + "/../screens.md") << page;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--arch=", 0) == 0) {
      g_platform = WinePlatform::Named(arg.substr(7));
    }
  }
  if (!g_platform) {
    std::fprintf(stderr, "usage: %s --arch=x64|x86 [gtest flags]\n", argv[0]);
    return 2;
  }
  // A run that cannot happen fails: a suite skipped for lack of Wine would
  // pass without having compared anything.
  const std::vector<std::string> missing = g_platform->Missing();
  if (!missing.empty()) {
    std::fprintf(stderr, "conformance suite (%s) cannot run; missing:\n",
                 g_platform->name.c_str());
    for (const std::string& line : missing) {
      std::fprintf(stderr, "  %s\n", line.c_str());
    }
    return 1;
  }
  return RUN_ALL_TESTS();
}
