// Versions on the emulated device: upgrades made with sfxpack create
// --previous leave the device as a clean install of the new version would,
// but for the folders only the old ones had; a remover, built from a
// receipt copied off the device, leaves it as it was before the install.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/cedevice_fixture.h"
#include "support/json_lines.h"

namespace {

using testing_support::CedeviceFixture;
using testing_support::FileText;
using testing_support::JsonValue;
using testing_support::ParseJsonLines;
using testing_support::ProcessResult;
using testing_support::RunTool;

// "é" in UTF-8: Windows-1252 holds it, so it may be a delete item.
const std::string kE = "\xC3\xA9";
const std::string kApp = "\\Program Files\\App";

class VersionsTest : public CedeviceFixture {
 protected:
  void SetUp() override {
    CedeviceFixture::SetUp();
    // v1: nested folders, a space and a non-ASCII letter, a receipt.
    Write("v1/App.exe", "app 1");
    Write("v1/Help/Guide " + kE + ".txt", "guide");
    Write("v1/Plugins/Old Plugin.dll", "plugin");
    Write("v1/Data/cfg.ini", "cfg");
    Pack("v1.exe", {}, kApp + "\\receipt.txt", "v1/", kApp + "\\");
    // v2: another letter case for the program, Plugins gone, and a file
    // where v1 had the folder Data.
    Write("v2/app.EXE", "app 2");
    Write("v2/Help/GUIDE " + kE + ".TXT", "guide");
    Write("v2/Data", "data now a file");
    Pack("v2.exe", {"v1.exe"}, kApp + "\\receipt.txt", "v2/",
         "\\PROGRAM FILES\\app\\");
    // v3: from either older version.
    Write("v3/App.exe", "app 3");
    Pack("v3.exe", {"v1.exe", "v2.exe"}, "", "v3/", kApp + "\\");
  }

  void Pack(const std::string& out, const std::vector<std::string>& previous,
            const std::string& receipt, const std::string& from,
            const std::string& to) {
    std::vector<std::string> args = {"create", "-q", "-o", Path(out)};
    for (const auto& p : previous) {
      args.push_back("--previous");
      args.push_back(Path(p));
    }
    if (!receipt.empty()) {
      args.push_back("--receipt");
      args.push_back(receipt);
    }
    args.push_back(Path(from) + "=" + to);
    ProcessResult r = RunTool("sfxpack", args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // A new device with the packages installed in turn, by one cedevice
  // install of them all.
  std::string DeviceWith(const std::string& name,
                         const std::vector<std::string>& packages) {
    const std::string root = Path(name);
    EXPECT_EQ(Cedevice({"init", "--root", root}).exit_code, 0);
    if (packages.empty()) return root;
    std::vector<std::string> args = {"install",       "--root", root,
                                     "--clock-scale", "20",     "--timeout",
                                     run_timeout_};
    for (const auto& package : packages) args.push_back(Path(package));
    ProcessResult r = Cedevice(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return root;
  }

  // What `cedevice compare` finds: "kind path" for each difference.
  std::vector<std::string> Differences(const std::string& first,
                                       const std::string& second) {
    ProcessResult r = Cedevice({"compare", first, second, "--json"});
    EXPECT_LE(r.exit_code, 1) << r.err;
    const std::vector<JsonValue> json = ParseJsonLines(r.out);
    std::vector<std::string> out;
    if (json.size() != 1) return {"unreadable: " + r.out};
    EXPECT_EQ(json[0]["equal"].boolean, r.exit_code == 0);
    for (const JsonValue& d : json[0]["differences"].items) {
      out.push_back(d.Str("kind") + " " + d.Str("path"));
    }
    return out;
  }
};

TEST_F(VersionsTest, AnUpgradeLeavesWhatACleanInstallWouldButEmptyFolders) {
  struct Case {
    const char* name;
    std::vector<std::string> sequence;
    std::vector<std::string> alone;
    std::vector<std::string> differences;
  };
  const Case cases[] = {
      {"v1 then v2",
       {"v1.exe", "v2.exe"},
       {"v2.exe"},
       {"only-first " + kApp + "\\Plugins"}},
      {"v1, v2, then v3",
       {"v1.exe", "v2.exe", "v3.exe"},
       {"v3.exe"},
       {"only-first " + kApp + "\\Help", "only-first " + kApp + "\\Plugins"}},
      // v2's file Data is v1's folder: it goes whole.
      {"v1 then v3",
       {"v1.exe", "v3.exe"},
       {"v3.exe"},
       {"only-first " + kApp + "\\Help", "only-first " + kApp + "\\Plugins"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string upgraded =
        DeviceWith("up" + std::to_string(n), c.sequence);
    const std::string clean = DeviceWith("clean" + std::to_string(n), c.alone);
    ++n;
    EXPECT_EQ(Differences(upgraded, clean), c.differences);
  }
}

TEST_F(VersionsTest, TheReceiptNamesWhatWasInstalled) {
  const std::string root = DeviceWith("d", {"v1.exe"});
  EXPECT_EQ(FileText(root + "/Program Files/App/receipt.txt"),
            kApp + "\\App.exe\r\n" + kApp + "\\Data\\cfg.ini\r\n" + kApp +
                "\\Help\\Guide " + kE + ".txt\r\n" + kApp +
                "\\Plugins\\Old Plugin.dll\r\n" + kApp + "\\receipt.txt\r\n");
}

TEST_F(VersionsTest, ARemoverLeavesTheDeviceAsBeforeButTheHelperAndFolders) {
  const std::string before = DeviceWith("before", {});
  struct Case {
    const char* name;
    std::vector<std::string> installed;
    std::vector<std::string> remover;  // sfxpack remover's source
    std::vector<std::string> folders;  // left, empty
  };
  const Case cases[] = {
      {"v1, removed by its package",
       {"v1.exe"},
       {Path("v1.exe")},
       {kApp, kApp + "\\Data", kApp + "\\Help", kApp + "\\Plugins"}},
      {"v1 then v2, removed by v2's receipt off the device",
       {"v1.exe", "v2.exe"},
       {"--receipt", ""},
       {kApp, kApp + "\\Help", kApp + "\\Plugins"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = DeviceWith("r" + std::to_string(n), c.installed);
    std::vector<std::string> args = {
        "remover", "-o", Path("remove" + std::to_string(n) + ".exe")};
    for (std::string a : c.remover) {
      if (a.empty()) {  // the receipt, copied off the device
        a = Path("receipt" + std::to_string(n) + ".txt");
        Write("receipt" + std::to_string(n) + ".txt",
              FileText(root + "/Program Files/App/receipt.txt"));
      }
      args.push_back(a);
    }
    ProcessResult made = RunTool("sfxpack", args);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ProcessResult r = Cedevice({"install", "--root", root, "--clock-scale",
                                "20", "--timeout", run_timeout_, args[2]});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> expected;
    for (const auto& f : c.folders) expected.push_back("only-second " + f);
    expected.push_back("only-second \\Windows\\sweeper.exe");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found = Differences(before, root);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    ++n;
  }
}

}  // namespace
