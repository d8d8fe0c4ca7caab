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

#include "md5.h"
#include "support/json_lines.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "trailer_builder.h"
#include "wine/wine_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FileText;
using testing_support::JsonValue;
using testing_support::ProcessResult;
using testing_support::RawPackage;
using testing_support::WinePlatform;

// The architecture this run tests, from --arch.
const WinePlatform* g_platform = nullptr;

const char kPackage[] = "\\Temp\\setup.exe";
const char kSweeper[] = "\\Windows\\sweeper.exe";
const char kMarker[] = "_TMPFILE_209D9926_70DD_4b53_B7D6_2A833AD34DF0_";

std::string Lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::u16string Md5Text(const std::string& data) {
  CMd5 md5;
  md5.Update(reinterpret_cast<const BYTE*>(data.data()),
             static_cast<UINT>(data.size()));
  return md5.FinalHex().GetString();
}

// A file or directory the device holds before the run.
struct Existing {
  std::string path;  // relative, with "/"
  std::string contents;
  bool read_only = false;
  bool directory = false;
};

struct Entry {
  std::u16string name;
  std::string contents;
  bool bad_digest = false;
};

struct Scenario {
  std::vector<Existing> existing;
  std::vector<Entry> entries;       // empty: no package, run sweeper
  std::string delete_list;          // Windows-1252
  std::string package = kPackage;   // where the package is put and run
  std::string command_line;         // for sweeper run by itself
  std::vector<std::string> inputs;  // --press/--key pairs, both platforms
  int device_exit = 0;              // cedevice's status: 3 for a failed install
};

// What a run leaves: the journal, and the tree keyed by lower-case path.
struct Outcome {
  std::vector<JsonValue> events;
  std::map<std::string, std::string> tree;  // "dir", or "rw:"/"ro:" + md5
  std::string driver_output;
};

std::string TreeValue(const fs::path& p) {
  if (fs::is_directory(p)) return "dir";
  const std::string data = FileText(p.string());
  const bool read_only =
      (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
  std::u16string digest = Md5Text(data);
  return std::string(read_only ? "ro:" : "rw:") +
         std::string(digest.begin(), digest.end()) + ":" +
         std::to_string(data.size());
}

// The tree of a device folder. The platform's own program files and the
// package (on the platform's stub) differ by nature; they are named
// instead of digested.
std::map<std::string, std::string> Tree(const std::string& root,
                                        const std::string& bin,
                                        const std::string& package) {
  const std::string sweeper = TreeValue(bin + "/sweeper.exe").substr(3);
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = Lower(fs::relative(it->path(), root).string());
    if (testing_support::WineSession::IsWineOwn(rel)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::string value = TreeValue(it->path());
    if (value.substr(3) == sweeper) value = value.substr(0, 3) + "sweeper.exe";
    if (!package.empty() && it->path() == fs::path(root) / package) {
      value = value.substr(0, 3) + "package";
    }
    tree[rel] = value;
  }
  return tree;
}

// Desktop paths carry the drive: "C:\Temp\x" is the device's "\Temp\x".
std::string WithoutDrive(const std::string& s) {
  if (s.size() >= 3 && (s[0] == 'C' || s[0] == 'c') && s[1] == ':' &&
      s[2] == '\\') {
    return s.substr(2);
  }
  return s;
}

std::string Texts(const JsonValue& object) {
  std::string out;
  for (const auto& [key, value] : object.fields) {
    out += key + "=" + value.string + ";";
  }
  return out;
}

// The journal as each program saw it, one line per event, without times,
// pids and the template id, which Wine does not know.
std::map<std::string, std::vector<std::string>> Story(
    const std::vector<JsonValue>& events) {
  std::map<std::string, std::vector<std::string>> story;
  for (const JsonValue& e : events) {
    const std::string ev = e.Str("ev");
    const std::string prog = Lower(e.Str("prog"));
    std::string line = ev;
    if (ev == "start") {
      line += " " + WithoutDrive(e.Str("cmdline"));
    } else if (ev == "show") {
      std::string buttons;
      for (const JsonValue& b : e["buttons"].items) buttons += b.string + ";";
      line += " " + e.Str("kind") + " [" + e.Str("window") + "] " +
              Texts(e["texts"]) + " buttons=" + buttons;
    } else if (ev == "text") {
      line += " " + std::to_string(static_cast<int>(e.Num("control"))) + " " +
              e.Str("text");
    } else if (ev == "msgbox") {
      line += " [" + e.Str("caption") + "] " + e.Str("text");
    } else if (ev == "press") {
      line += " " + e.Str("button");
    } else if (ev == "key") {
      line += " " + e.Str("key");
    } else if (ev == "exit") {
      line += e["code"].kind == JsonValue::kNumber
                  ? " " + std::to_string(static_cast<int>(e.Num("code")))
                  : " none";
    }
    story[prog].push_back(line);
  }
  return story;
}

// The countdown's texts as far as a press or key at a given second allows
// comparing them: which texts come before it depends on how fast the
// platform started. The countdown's first text stays, moved to the end.
void CountdownFirstTextOnly(
    std::map<std::string, std::vector<std::string>>* story) {
  auto it = story->find("\\windows\\sweeper.exe");
  if (it == story->end()) return;
  std::vector<std::string> kept;
  std::string first;
  for (const std::string& line : it->second) {
    if (line.rfind("text 1002 ", 0) == 0) {
      if (first.empty()) first = line;
      continue;
    }
    kept.push_back(line);
  }
  kept.push_back("first " + first);
  it->second = kept;
}

std::string Show(const std::map<std::string, std::vector<std::string>>& s) {
  std::string out;
  for (const auto& [prog, lines] : s) {
    out += prog + ":\n";
    for (const auto& l : lines) out += "  " + l + "\n";
  }
  return out;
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
    windows_bin_ = g_platform->windows_bin;
  }

  std::string Package(const Scenario& s, const std::string& stub_path) {
    RawPackage p;
    const std::string stub = FileText(stub_path);
    p.image = stub.substr(0, stub.size() - 166);  // its template trailer
    for (const Entry& e : s.entries) {
      p.Add(e.name, e.contents,
            e.bad_digest ? Md5Text(e.contents + "x") : Md5Text(e.contents));
    }
    p.delete_list = s.delete_list;
    return p.Build();
  }

  void Prepare(const Scenario& s, const std::string& root,
               const std::string& bin) {
    // Every device has these two.
    fs::create_directories(root + "/Temp");
    fs::create_directories(root + "/Windows");
    for (const Existing& e : s.existing) {
      const fs::path p = fs::path(root) / e.path;
      if (e.directory) {
        fs::create_directories(p);
      } else {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << e.contents;
      }
    }
    // Read-only last, so that nothing is written into a read-only folder.
    for (const Existing& e : s.existing) {
      if (e.read_only) {
        fs::permissions(fs::path(root) / e.path,
                        fs::perms::owner_write | fs::perms::group_write |
                            fs::perms::others_write,
                        fs::perm_options::remove);
      }
    }
    if (s.entries.empty()) {
      fs::copy_file(bin + "/sweeper.exe", root + "/Windows/sweeper.exe");
    } else {
      std::ofstream(root + "/" + package_, std::ios::binary)
          << Package(s, bin + "/sfxstub.exe");
    }
  }

  void Run(const Scenario& s) {
    const std::string program = s.entries.empty() ? kSweeper : s.package;
    package_.clear();
    if (!s.entries.empty()) {
      package_ = s.package.substr(1);
      for (char& c : package_) {
        if (c == '\\') c = '/';
      }
    }
    // The emulated device, a restart request returning as on desktop. It
    // runs beside Wine: the two share nothing but the scenario.
    const std::string device_root = dir_ + "/device";
    Prepare(s, device_root, testing_support::BinDir());
    std::vector<std::string> args = {"run",
                                     "--root",
                                     device_root,
                                     "--journal",
                                     dir_ + "/device.jsonl",
                                     "--clock-scale",
                                     "20",
                                     "--timeout",
                                     "60",
                                     "--reboot",
                                     "returns"};
    args.insert(args.end(), s.inputs.begin(), s.inputs.end());
    args.push_back(program);
    args.push_back(s.command_line);
    ProcessResult r;
    std::thread device_run(
        [&] { r = testing_support::RunTool("cedevice", args); });

    const std::string wine_root = dir_ + "/wine";
    const std::string journal_dir = dir_ + "/wine-journal";
    fs::create_directories(journal_dir);
    Prepare(s, wine_root, windows_bin_);
    std::vector<std::string> driver_args = {"--timeout", "30"};
    driver_args.insert(driver_args.end(), extra_driver_args_.begin(),
                       extra_driver_args_.end());
    driver_args.insert(driver_args.end(), s.inputs.begin(), s.inputs.end());
    driver_args.push_back(program);
    if (!s.command_line.empty()) driver_args.push_back(s.command_line);
    const ProcessResult w =
        wine_->RunDriver(wine_root, journal_dir + "/wine.jsonl", driver_args);
    device_run.join();
    wine_out_.driver_output = w.out + w.err;
    wine_out_.events =
        testing_support::ParseJsonLines(FileText(journal_dir + "/wine.jsonl"));
    wine_out_.tree = Tree(wine_root, windows_bin_, package_);
    ASSERT_EQ(r.exit_code, s.device_exit) << r.out << r.err;
    device_.events =
        testing_support::ParseJsonLines(FileText(dir_ + "/device.jsonl"));
    device_.tree = Tree(device_root, testing_support::BinDir(), package_);
    EXPECT_EQ(w.exit_code, 0) << wine_out_.driver_output;
  }

  // Both platforms agree on files and on every program's journal; where a
  // press or key falls within the countdown, on its first text only.
  void ExpectSame(bool countdown_first_text_only = true) {
    EXPECT_EQ(device_.tree, wine_out_.tree);
    auto device_story = Story(device_.events);
    auto wine_story = Story(wine_out_.events);
    if (countdown_first_text_only) {
      CountdownFirstTextOnly(&device_story);
      CountdownFirstTextOnly(&wine_story);
    }
    EXPECT_EQ(device_story, wine_story) << "device:\n"
                                        << Show(device_story) << "wine:\n"
                                        << Show(wine_story);
  }

  std::vector<std::string> Lines(const Outcome& o, const std::string& prog) {
    return Story(o.events)[Lower(prog)];
  }

  testing_support::WineSession* wine_ = nullptr;
  std::string windows_bin_;
  std::string package_;  // the package's host path in a device folder
  std::vector<std::string> extra_driver_args_;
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
  EXPECT_EQ(device_.tree.count("temp/setup.exe"), 0u);  // the package went
  EXPECT_EQ(device_.tree.count("program files/app/old.dll"), 0u);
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
  EXPECT_EQ(device_.tree.count("temp/my setup files/the setup.exe"), 0u);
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
    c.scenario.device_exit = 3;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Run(c.scenario);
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
  EXPECT_EQ(device_.tree.count("tmp/keep.txt"), 1u);
  EXPECT_EQ(device_.tree.count("tmp/" + Lower(marker) + "/setup.dat"), 0u);
  EXPECT_EQ(device_.tree.count("tmp/" + Lower(marker)), 1u);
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
  EXPECT_EQ(device_.tree, wine_out_.tree);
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
  failure.device_exit = 3;
  // The pictures the driver takes, in order of showing; "" for one not
  // wanted here.
  const Shot shots[] = {
      {"install",
       "An install: the stub's status dialog, then sweeper's countdown",
       install,
       {"status", "countdown"}},
      {"failure", "A failed entry: the result", failure, {"", "message-box"}},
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
    extra_driver_args_ = {"--screenshots", windows_folder};
    Run(shot.scenario);
    extra_driver_args_.clear();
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
    Prepare(shot.scenario, device_root, testing_support::BinDir());
    std::string command = testing_support::ToolDir() +
                          "/cedevice run --root '" + device_root +
                          "' --clock-scale 4 --reboot returns";
    for (const auto& a : shot.scenario.inputs) command += " '" + a + "'";
    command += std::string(" '") +
               (shot.scenario.entries.empty() ? kSweeper : kPackage) + "' '" +
               shot.scenario.command_line + "'";
    const ProcessResult t = testing_support::RunProcess(
        {"/usr/bin/script", "-qec", command, "/dev/null"}, {"TERM=xterm"});
    ASSERT_EQ(t.exit_code, shot.scenario.device_exit) << t.out << t.err;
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
