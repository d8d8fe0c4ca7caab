// cedevice with test programs on a device in a temporary folder, with a
// fast clock: what the journal shows and how runs end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "device/host_device.h"
#include "support/cedevice_fixture.h"
#include "support/json_lines.h"
#include "support/run_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::JsonValue;
using testing_support::ProcessResult;

class CedeviceTest : public testing_support::CedeviceFixture {
 protected:
  CedeviceTest() { run_timeout_ = "30"; }
  void SetUp() override {
    CedeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(root_ + "/bin");
    for (const char* program : {"dialog_demo", "probe"}) {
      fs::copy_file(testing_support::HelperDir() + "/" + program,
                    root_ + "/bin/" + program + ".exe");
    }
    fs::copy_file(root_ + "/bin/probe.exe", root_ + "/bin/child.exe");
  }
  // Runs a device program with the journal on and a fast clock.
  ProcessResult Run(const std::string& program, const std::string& command_line,
                    const std::vector<std::string>& extra = {}) {
    return RunOnDevice(program, command_line, extra);
  }
  std::string ProbeLog() {
    return testing_support::FileText(root_ + "/probe.log");
  }
};

TEST_F(CedeviceTest, AClassLibraryProgramShowsItsTextsInOrderAndEnds) {
  ProcessResult r = Run("\\bin\\dialog_demo.exe", "");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::vector<std::string> texts;
  for (const JsonValue& e : Events("text")) {
    if (e.Num("control") == 1000) texts.push_back(e.Str("text"));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"step 1", "step 2", "step 3"}));
  const auto shows = Events("show");
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].Str("window"), "Demo");
  EXPECT_EQ(shows[0]["texts"].Str("1000"), "template");
  const auto exits = Events("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].Num("code"), 0);
  EXPECT_EQ(Events("close").size(), 1u);
  // Every event has its device time and program.
  for (const JsonValue& e : Journal()) {
    EXPECT_EQ(e["t"].kind, JsonValue::kNumber);
    EXPECT_EQ(e.Str("prog"), "\\bin\\dialog_demo.exe");
  }
}

TEST_F(CedeviceTest, AMessageBoxOnAWorkerLeavesTheDialogResponsive) {
  // A slow clock: the dialog's 200 ms timer runs every 100 ms of real time,
  // so a loaded host still lets it tick beneath the box.
  ProcessResult r = Run("\\bin\\dialog_demo.exe", "msgbox",
                        {"--clock-scale", "2", "--press", "OK@3"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto journal = Journal();
  double shown = -1, pressed = -1;
  int ticks_meanwhile = 0;
  for (const JsonValue& e : journal) {
    if (e.Str("ev") == "msgbox") {
      EXPECT_EQ(e.Str("caption"), "Question");
      EXPECT_EQ(e.Str("text"), "worker waits");
      shown = e.Num("t");
    }
    if (e.Str("ev") == "press") {
      EXPECT_EQ(e.Str("button"), "OK");
      pressed = e.Num("t");
    }
    if (e.Str("ev") == "text" && e.Num("control") == 1001 && shown >= 0 &&
        pressed < 0) {
      ++ticks_meanwhile;
    }
  }
  EXPECT_GE(pressed - shown, 2.9);
  EXPECT_GE(ticks_meanwhile, 5);  // the dialog's timer ran beneath the box
}

TEST_F(CedeviceTest, ThePressedButtonEndsTheProgramWhileItsWorkerStillRuns) {
  // The worker sleeps for minutes after its first text, so wherever the
  // press lands, the program ends with its worker still running, and ends
  // clean.
  ProcessResult r =
      Run("\\bin\\dialog_demo.exe", "hold", {"--press", "Stop@1"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  ASSERT_EQ(Events("press").size(), 1u);
  EXPECT_EQ(Events("press")[0].Str("button"), "Stop");
  std::vector<std::string> texts;
  for (const JsonValue& e : Events("text")) {
    if (e.Num("control") == 1000) texts.push_back(e.Str("text"));
  }
  EXPECT_LE(texts.size(), 1u);
  if (!texts.empty()) {
    EXPECT_EQ(texts[0], "step 1");
  }
  EXPECT_EQ(Events("close").size(), 1u);
  ASSERT_EQ(Events("exit").size(), 1u);
  EXPECT_EQ(Events("exit")[0].Num("code"), 0);
}

TEST_F(CedeviceTest, AKeyGoesToTheForegroundWindow) {
  // "hold": the program cannot end by itself before the key comes.
  ProcessResult r =
      Run("\\bin\\dialog_demo.exe", "hold", {"--key", "escape@0"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto keys = Events("key");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Str("key"), "escape");
  EXPECT_EQ(keys[0].Str("window"), "Demo");
  EXPECT_EQ(Events("close").size(), 1u);
  ASSERT_EQ(Events("exit").size(), 1u);
  EXPECT_GE(Events("close")[0].Num("t"), keys[0].Num("t"));
}

TEST_F(CedeviceTest, ProgramsStartedOnTheDevice) {
  // The child gets its command line without its own name; the starter's
  // file is held while the starter runs (the starter waits for the child's
  // signal), and free once it has ended; the runner follows the child after
  // its starter is gone.
  ProcessResult r = Run("\\bin\\probe.exe",
                        "spawn \\bin\\child.exe args,delete \\bin\\probe.exe,"
                        "write \\bin\\probe.exe,touch \\tried,"
                        "wait-delete \\bin\\probe.exe;"
                        "wait-file \\tried");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The starter's line and the child's may come in either order.
  std::string log = ProbeLog();
  const size_t spawn = log.find("spawn 1\n");
  ASSERT_NE(spawn, std::string::npos) << log;
  log.erase(spawn, 8);
  EXPECT_EQ(log,
            "args [args;delete \\bin\\probe.exe;write \\bin\\probe.exe;"
            "touch \\tried;wait-delete \\bin\\probe.exe]\n"
            "delete 0 5\n"  // a running program's file: access denied
            "write 0 32\n"
            "wait-delete 1\n");
  EXPECT_FALSE(fs::exists(root_ + "/bin/probe.exe"));
  const auto starts = Events("start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].Str("prog"), "\\bin\\child.exe");
  EXPECT_EQ(starts[1].Str("cmdline"),
            "args;delete \\bin\\probe.exe;write \\bin\\probe.exe;"
            "touch \\tried;wait-delete \\bin\\probe.exe");
  const auto exits = Events("exit");
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(exits[0].Str("prog"), "\\bin\\probe.exe");
  EXPECT_EQ(exits[1].Str("prog"), "\\bin\\child.exe");
}

// States and parents of the processes on the host, from /proc.
std::map<int, char> ChildStates(int parent) {
  std::map<int, char> states;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) states[std::stoi(name)] = state;
  }
  return states;
}

TEST_F(CedeviceTest,
       ARunnerHeldUpPastProgramsWholeLivesMissesNoneOfTheirEvents) {
  // The runner is stopped while a program starts a child, the child starts
  // a grandchild and all three end; when the runner goes on, every program
  // has its start journalled before its exit, and no exit is lost.
  testing_support::RunningProcess cedevice(
      {testing_support::ToolDir() + "/cedevice", "run", "--root", root_,
       "--journal", dir_ + "/journal.jsonl", "--timeout", "60",
       "\\bin\\probe.exe",
       "wait-file \\go;spawn \\bin\\child.exe spawn \\bin\\child.exe "
       "touch \\done;wait-file \\done"},
      {});
  auto started = [&] {
    return testing_support::FileText(dir_ + "/journal.jsonl").find("start") !=
           std::string::npos;
  };
  for (int i = 0; i < 3000 && !started(); ++i) ::usleep(10000);
  ASSERT_TRUE(started());
  ASSERT_EQ(::kill(cedevice.pid(), SIGSTOP), 0);
  // Made as a program of the device makes it, so its programs see it.
  {
    std::string error;
    auto device = device::HostDevice::Create(root_, {}, &error);
    ASSERT_TRUE(device) << error;
    device::DevicePath go;
    ASSERT_EQ(device::ParsePath(u"\\go", device::Wildcards::kReject, &go),
              device::Status::kOk);
    std::unique_ptr<device::File> file;
    bool existed = false;
    ASSERT_EQ(device->Open(go, device::kAccessWrite, 0,
                           device::Disposition::kCreateNew, &file, &existed),
              device::Status::kOk);
  }
  // All three end while the runner stands still: three zombies under it.
  auto all_ended = [&] {
    const auto states = ChildStates(cedevice.pid());
    int zombies = 0;
    for (const auto& [pid, state] : states) zombies += state == 'Z';
    return zombies == 3 && states.size() == 3;
  };
  for (int i = 0; i < 3000 && !all_ended(); ++i) ::usleep(10000);
  EXPECT_TRUE(all_ended());
  ASSERT_EQ(::kill(cedevice.pid(), SIGCONT), 0);
  ASSERT_EQ(cedevice.Finish(), 0);

  std::map<int, std::vector<std::string>> by_pid;
  for (const JsonValue& e : Journal()) {
    by_pid[static_cast<int>(e.Num("pid"))].push_back(e.Str("ev"));
  }
  ASSERT_EQ(by_pid.size(), 3u);
  for (const auto& [pid, events] : by_pid) {
    EXPECT_EQ(events, (std::vector<std::string>{"start", "exit"})) << pid;
  }
}

TEST_F(CedeviceTest, ARestartEndsEveryProgram) {
  ProcessResult r =
      Run("\\bin\\probe.exe",
          "spawn \\bin\\child.exe sleep 600000;sleep 500;reboot;box never");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Events("reboot").size(), 1u);
  ASSERT_EQ(Events("restart").size(), 1u);
  for (const JsonValue& e : Events("exit")) EXPECT_EQ(e.Str("by"), "restart");
  EXPECT_EQ(Events("exit").size(), 2u);
  EXPECT_EQ(ProbeLog(), "spawn 1\n");
  EXPECT_NE(r.out.find("the device restarted"), std::string::npos);
}

TEST_F(CedeviceTest, WhenTheRestartReturnsTheProgramGoesOn) {
  ProcessResult r =
      Run("\\bin\\probe.exe", "reboot;exit 3", {"--reboot", "returns"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ProbeLog(), "reboot returned 0\n");
  EXPECT_TRUE(Events("restart").empty());
  ASSERT_EQ(Events("exit").size(), 1u);
  EXPECT_EQ(Events("exit")[0].Num("code"), 3);
}

TEST_F(CedeviceTest, TheSummaryReportsFileChanges) {
  std::ofstream(root_ + "/old.txt") << "x";
  ProcessResult r = Run("\\bin\\probe.exe", "delete \\old.txt");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("- \\old.txt"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("+ \\probe.log"), std::string::npos) << r.out;
}

TEST_F(CedeviceTest, UsageAndClearErrors) {
  ProcessResult help = Cedevice({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("usage: cedevice"), std::string::npos);
  EXPECT_EQ(Cedevice({}).exit_code, 2);
  EXPECT_EQ(Cedevice({"frobnicate"}).exit_code, 2);
  EXPECT_EQ(Cedevice({"run", "--root", root_}).exit_code, 2);
  EXPECT_EQ(Cedevice({"run", "--reboot", "sometimes", "\\x.exe"}).exit_code, 2);

  ProcessResult missing = Cedevice({"run", "--root", root_, "\\bin\\none.exe"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("\\bin\\none.exe"), std::string::npos)
      << missing.err;
  ProcessResult outside =
      Cedevice({"run", "--root", root_, "\\..\\..\\bin\\sh"});
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_NE(outside.err.find("outside the device"), std::string::npos);
  ProcessResult not_file = Cedevice({"install", "--root", root_, dir_});
  EXPECT_EQ(not_file.exit_code, 1);
  EXPECT_NE(not_file.err.find("not a package file"), std::string::npos);
  ProcessResult no_device =
      Cedevice({"run", "--root", dir_ + "/none", "\\a.exe"});
  EXPECT_EQ(no_device.exit_code, 1);
}

// Every program on the device starts through the interpreter, the first
// and those it starts; the test's own (qemu in a cross build) runs them.
TEST_F(CedeviceTest, ProgramsRunThroughTheNamedInterpreter) {
  const char* real = std::getenv("SELFEXTRACT_INTERPRETER");
  const std::string script = dir_ + "/interpreter.sh";
  std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << dir_
                        << "/interpreted.log'\nexec "
                        << (real && *real ? std::string(real) + " " : "")
                        << "\"$@\"\n";
  fs::permissions(script, fs::perms::owner_all);
  ProcessResult r = Run("\\bin\\probe.exe", "spawn \\bin\\child.exe args",
                        {"--interpreter", script});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(testing_support::FileText(dir_ + "/interpreted.log"),
            fs::absolute(root_).string() + "/bin/probe.exe\n" +
                fs::absolute(root_).string() + "/bin/child.exe\n");
  EXPECT_NE(ProbeLog().find("args"), std::string::npos) << ProbeLog();
}

// A program this host cannot run is refused before it starts, with the way
// out named.
TEST_F(CedeviceTest, AProgramForAnotherMachineNeedsItsInterpreter) {
  // An ELF header and nothing more: 32-bit, little-endian, `machine`.
  auto elf = [&](const std::string& name, unsigned machine) {
    std::string header(64, '\0');
    header.replace(0, 4,
                   "\x7f"
                   "ELF");
    header[4] = 1;
    header[5] = 1;
    header[6] = 1;
    header[18] = static_cast<char>(machine & 0xff);
    header[19] = static_cast<char>(machine >> 8);
    std::ofstream(root_ + "/bin/" + name, std::ios::binary) << header;
  };
  elf("unknown.exe", 0x1234);
  elf("sh4.exe", 42);
  fs::create_directories(dir_ + "/empty");
  const struct {
    std::string program;
    std::vector<std::string> options, env;
    std::string message;
  } cases[] = {
      {"\\bin\\unknown.exe",
       {},
       {},
       "is a program for machine 4660, which this host cannot run and qemu "
       "does not emulate"},
      {"\\bin\\sh4.exe",
       {},
       {"PATH=" + dir_ + "/empty"},
       "is a 32-bit sh4 program: no qemu-sh4 on PATH to run it"},
      {"\\bin\\probe.exe",
       {"--interpreter", dir_ + "/none"},
       {},
       "--interpreter " + dir_ + "/none: not an executable program"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"run", "--root", root_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.program);
    ProcessResult r = Cedevice(args, c.env);
    EXPECT_EQ(r.exit_code, 1) << c.program;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(CedeviceTest, ATimeoutEndsTheRunAsAFailure) {
  ProcessResult r = Cedevice({"run", "--root", root_, "--timeout", "0.5",
                              "\\bin\\probe.exe", "sleep 600000"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("timed out"), std::string::npos);
}

// How a run ends, as its exit status and the summary's first line say it,
// and what the journal keeps of a program ended by the timeout.
TEST_F(CedeviceTest, TheOutcomeLeadsTheSummaryAndSetsTheExitStatus) {
  struct Case {
    const char* command_line;
    std::vector<std::string> options;
    int exit_code;
    std::string first_line;  // the start of it
  } cases[] = {
      {"exit 3", {}, 0, "cedevice: every device program ended\n"},
      {"reboot",
       {},
       0,
       "cedevice: the device restarted, as requested by \\bin\\probe.exe\n"},
      {"crash", {}, 1, "cedevice: crashed: \\bin\\probe.exe (signal 6)\n"},
      {"spawn \\bin\\child.exe crash",
       {},
       1,
       "cedevice: crashed: \\bin\\child.exe (signal 6)\n"},
      {"sleep 600000",
       {"--timeout", "0.5"},
       1,
       "cedevice: timed out after 0.5 s; every device program was ended\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run", "--root", root_, "--journal",
                                     dir_ + "/journal.jsonl"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"\\bin\\probe.exe", c.command_line});
    ProcessResult r = Cedevice(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.command_line << "\n" << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.first_line)
        << c.command_line << "\n"
        << r.out;
  }
  // The last case: ended by the timeout, not "exit 0".
  ProcessResult r =
      Cedevice({"run", "--root", root_, "--journal", dir_ + "/journal.jsonl",
                "--timeout", "0.5", "\\bin\\probe.exe", "sleep 600000"});
  EXPECT_NE(r.out.find("ended by the timeout"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("exit 0"), std::string::npos) << r.out;
  const auto exits = Events("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["code"].kind, JsonValue::kNull);
  EXPECT_EQ(exits[0].Str("by"), "timeout");
}

TEST_F(CedeviceTest, APressByNumberAndInputNeverDelivered) {
  // "1" is the first button as the screen numbers them: "Stop".
  ProcessResult r =
      Run("\\bin\\dialog_demo.exe", "",
          {"--press", "1@0.25", "--press", "Nope@0", "--key", "enter@100000"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(Events("press").size(), 1u);
  EXPECT_EQ(Events("press")[0].Str("button"), "Stop");
  std::vector<std::string> warnings;
  for (const JsonValue& e : Events("warning"))
    warnings.push_back(e.Str("text"));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("--key enter@100000 was never delivered"),
            std::string::npos);
  EXPECT_NE(warnings[1].find("--press Nope@0 was never delivered: no window "
                             "showed the button Nope"),
            std::string::npos);
  for (const std::string& w : warnings) {
    EXPECT_NE(r.out.find("warnings:\n"), std::string::npos);
    EXPECT_NE(r.out.find("  " + w + "\n"), std::string::npos) << r.out;
  }
}

TEST_F(CedeviceTest, HelpVersionAndMessagesThatSayWhatToDo) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::vector<std::string> not_out = {};
  } cases[] = {
      {{"--version"}, 0, {"cedevice "}, {}},
      {{"init", "--help"},
       0,
       {"usage: cedevice init"},
       {},
       {"install", "--press"}},
      {{"run", "--help"},
       0,
       {"usage: cedevice run", "--press BUTTON", "300 when standard input",
        "3  the installation failed", "--wait-for-input", "--quiet", "--all",
        "--option=value", "100 without one"},
       {},
       {"usage: cedevice install"}},
      {{"install", "--help"},
       0,
       {"usage: cedevice install", "Exit status"},
       {}},
      {{"install", "--root", dir_ + "/typo", dir_ + "/device/bin/probe.exe"},
       1,
       {},
       {"no device made by cedevice init in " + dir_ +
        "/typo (make one, or adopt this folder as it is, with: cedevice init "
        "--root " +
        dir_ + "/typo)"}},
      {{"run", "--root", dir_ + "/typo", "\\bin\\probe.exe"},
       1,
       {},
       {"no device made by cedevice init in " + dir_ + "/typo"}},
      // --option=value is --option value.
      {{"run", "--root=" + dir_ + "/typo", "\\bin\\probe.exe"},
       1,
       {},
       {"no device made by cedevice init in " + dir_ + "/typo"}},
      // After --, an option's look-alike is the program.
      {{"run", "--root", root_, "--", "--bogus"},
       1,
       {},
       {"no program can start from --bogus"}},
      {{"run", "--root", root_, "--quiet=yes", "\\bin\\probe.exe"},
       2,
       {},
       {"--quiet takes no value"}},
      {{"init", "--root", root_, "--journal", dir_ + "/j"},
       2,
       {},
       {"unknown option --journal"}},
      {{"install", "--root", root_, dir_ + "/none.exe"},
       1,
       {},
       {dir_ + "/none.exe: No such file or directory"}},
      {{"run", "--root", root_, "\\bin\\none.exe"},
       1,
       {},
       {"\\bin\\none.exe", "/Temp/setup.exe"}},
      {{"run", "--root", root_, "--bogus", "\\bin\\probe.exe"},
       2,
       {},
       {"unknown option --bogus\n(see cedevice run --help)"}},
  };
  std::ofstream(dir_ + "/p.exe") << "x";
  for (const Case& c : cases) {
    ProcessResult r = Cedevice(c.args);
    const std::string what = c.args[0] + " " + c.args.back();
    SCOPED_TRACE(what);
    EXPECT_EQ(r.exit_code, c.exit_code) << what << "\n" << r.out << r.err;
    for (const auto& w : c.out) {
      EXPECT_NE(r.out.find(w), std::string::npos) << what << ": " << w;
    }
    for (const auto& w : c.err) {
      EXPECT_NE(r.err.find(w), std::string::npos) << what << ": " << w << "\n"
                                                  << r.err;
    }
    for (const auto& w : c.not_out) {
      EXPECT_EQ(r.out.find(w), std::string::npos) << what << ": " << w;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ + "/typo"));
  // A host path given to run gets the command that takes host files.
  ProcessResult host = Cedevice({"run", "--root", root_, dir_ + "/p.exe"});
  EXPECT_EQ(host.exit_code, 1);
  EXPECT_NE(host.err.find("is a host file; run takes a device path"),
            std::string::npos)
      << host.err;
  EXPECT_NE(host.err.find("cedevice install " + dir_ + "/p.exe"),
            std::string::npos);
}

// A refused install or run leaves the device as it found it: nothing
// copied, no \Temp made.
TEST_F(CedeviceTest, RefusalsLeaveTheDeviceAsItWas) {
  // The smallest file with a package's trailer: three counts and the
  // signature.
  std::string trailer(12, '\0');
  for (char c : std::string("!TALVERO_SFX!")) trailer += {c, '\0'};
  const std::string package = dir_ + "/ok.exe";
  std::ofstream(package, std::ios::binary) << trailer;
  const std::string long_name = dir_ + "/" + std::string(250, 'a') + ".exe";
  std::ofstream(long_name, std::ios::binary) << trailer;
  const std::string bad_name = dir_ + "/a|b.exe";
  std::ofstream(bad_name, std::ios::binary) << trailer;
  std::ofstream(dir_ + "/text.exe") << "not a package at all, just text";
  std::ofstream(dir_ + "/short.exe") << "x";
  fs::create_directories(dir_ + "/plain");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {"no trailer",
       {"install", "--root", root_, dir_ + "/text.exe"},
       "does not end in a package's trailer"},
      {"shorter than a trailer",
       {"install", "--root", root_, dir_ + "/short.exe"},
       "does not end in a package's trailer"},
      {"a name too long",
       {"install", "--root", root_, long_name},
       "is too long (the device takes fewer than 260 characters)"},
      {"a name the device refuses",
       {"install", "--root", root_, bad_name},
       "the device takes no such name in \\Temp"},
      {"the second of a sequence",
       {"install", "--root", root_, package, dir_ + "/text.exe"},
       "does not end in a package's trailer"},
      {"a journal that cannot be written",
       {"install", "--root", root_, "--journal", dir_ + "/none/j.jsonl",
        package},
       dir_ + "/none/j.jsonl: No such file or directory"},
      {"a folder init did not make",
       {"install", "--root", dir_ + "/plain", package},
       "no device made by cedevice init in " + dir_ + "/plain"},
      {"run in a folder init did not make",
       {"run", "--root", dir_ + "/plain", "\\bin\\probe.exe"},
       "no device made by cedevice init in " + dir_ + "/plain"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(root_ + "/Temp");
    ProcessResult r = Cedevice(row.args);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root_ + "/Temp"));
    EXPECT_TRUE(fs::is_empty(dir_ + "/plain"));
  }
  // The mark init leaves is no file of the device's: a run does not see
  // it among the changes, and compare does not see it either.
  fs::create_directories(root_ + "/Temp");
  ProcessResult init = Cedevice({"init", "--root", dir_ + "/plain"});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  fs::remove_all(root_ + "/bin");
  ProcessResult same = Cedevice({"compare", root_, dir_ + "/plain"});
  EXPECT_EQ(same.exit_code, 0) << same.out << same.err;
}

// Output nobody can read is a failure, whatever the run came to.
TEST_F(CedeviceTest, OutputThatCannotBeWrittenFailsTheRun) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool stdout_full;
    std::string err;
  } rows[] = {
      {"the summary",
       {"--root", root_},
       true,
       "cedevice: standard output cannot be written"},
      {"the journal",
       {"--root", root_, "--journal", "/dev/full"},
       false,
       "cedevice: the journal is incomplete: /dev/full: No space left on "
       "device"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> argv = {testing_support::ToolDir() + "/cedevice",
                                     "run"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    argv.insert(argv.end(), {"--clock-scale", "20", "\\bin\\probe.exe"});
    // The shell sends standard output where the row asks.
    std::string command;
    for (const std::string& a : argv) command += "'" + a + "' ";
    command += row.stdout_full ? ">/dev/full" : ">/dev/null";
    ProcessResult r =
        testing_support::RunProcess({"/bin/sh", "-c", command + " </dev/null"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
  }
}

// An interrupted run ends the device's programs, says so last in the
// journal, prints what it has and exits as a shell reports the signal; a
// second run on the same device meanwhile is refused at once.
TEST_F(CedeviceTest, AnInterruptEndsTheRunAndTheDeviceIsOneRunsAtATime) {
  const struct {
    const char* name;
    int signal;
    std::string signal_name;
    int exit_code;
  } rows[] = {
      {"SIGINT", SIGINT, "SIGINT", 130},
      {"SIGTERM", SIGTERM, "SIGTERM", 143},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> argv = {testing_support::ToolDir() + "/cedevice",
                                     "run"};
    for (const auto& a : Common({"\\bin\\dialog_demo.exe", "hold"})) {
      argv.push_back(a);
    }
    testing_support::RunningProcess first(argv, {});
    // Held once its worker has written its first text.
    bool held = false;
    for (int i = 0; i < 200 && !held; ++i) {
      ::usleep(50000);
      try {
        for (const JsonValue& e : Events("text")) {
          held = held || e.Str("text") == "step 1";
        }
      } catch (const std::exception&) {
        // A line half written: read again.
      }
    }
    ASSERT_TRUE(held);
    const auto start = std::chrono::steady_clock::now();
    ProcessResult second =
        Cedevice({"run", "--root", root_, "\\bin\\probe.exe"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("is in use by another cedevice"),
              std::string::npos)
        << second.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5));

    int program_pid = 0;
    for (const JsonValue& e : Events("start")) {
      program_pid = static_cast<int>(e.Num("pid"));
    }
    ASSERT_GT(program_pid, 0);
    ASSERT_EQ(::kill(first.pid(), row.signal), 0);
    std::string out;
    for (int i = 0; i < 50; ++i) {
      const std::string line = first.ReadLine();
      out += line + "\n";
      if (line.rfind("file-system changes", 0) == 0) break;
    }
    EXPECT_EQ(first.Finish(), row.exit_code);
    EXPECT_EQ(out.rfind("cedevice: interrupted by " + row.signal_name +
                            "; every device program was ended\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("ended by the interrupt"), std::string::npos) << out;
    // Every line whole, and the interrupt last.
    const std::vector<JsonValue> journal = Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().Str("ev"), "interrupted");
    EXPECT_EQ(journal.back().Str("signal"), row.signal_name);
    EXPECT_EQ(Events("exit").back().Str("by"), "interrupt");
    EXPECT_NE(::kill(program_pid, 0), 0) << "the device program still runs";
  }
}

}  // namespace
