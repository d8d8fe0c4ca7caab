// The emulated device and Wine as platforms of a scenario.
#include "platforms/platform.h"

#include <filesystem>
#include <fstream>

#include "support/md5_text.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "support/trailer_builder.h"

namespace platforms {

namespace {

namespace fs = std::filesystem;
using testing_support::FileText;
using testing_support::Md5Text;
using testing_support::ProcessResult;

// Hex digest of the file's whole contents; ReadTree uses it to recognise this build's sweeper by
// content, wherever it lies on the device.
std::string Md5Of(const std::string& path) {
  return testing_support::Md5Hex(FileText(path));
}

// The program a scenario starts: its package, or the sweeper by itself.
std::string Program(const Scenario& s) {
  // A scenario without entries gets no package: PrepareDevice copies the sweeper to
  // \Windows\sweeper.exe instead, which is the path kSweeper names.
  return s.entries.empty() ? kSweeper : s.package;
}

// Fills `tree` from the device folder, then gives fixed labels to the two files whose bytes differ
// between builds. Any file with the same digest as bin's sweeper.exe becomes "sweeper.exe" with
// size 0. The file at the scenario's package path becomes "package" with size 0, but only when
// entries exist, since otherwise no package was written.
bool ReadTree(const std::string& root, const std::string& bin,
              const Scenario& s, tools::DeviceTree* tree, std::string* error) {
  // Wine keeps its own files in C:\users.
  const std::string wine_own = tools::FoldedPath("\\users");
  if (!tools::ReadDeviceTree(root, tree, error, [&](const std::string& key) {
        return key == wine_own;
      })) {
    return false;
  }
  // Computed once before the loop, so the sweeper is read a single time however many files the
  // tree holds.
  const std::string sweeper = Md5Of(bin + "/sweeper.exe");
  const std::string package = tools::FoldedPath(s.package);
  for (auto& [key, node] : *tree) {
    if (node.kind != tools::TreeNode::Kind::kFile) continue;
    if (node.md5 == sweeper) {
      node.md5 = "sweeper.exe";
      node.size = 0;
    } else if (!s.entries.empty() && key == package) {
      node.md5 = "package";
      node.size = 0;
    }
  }
  return true;
}

// The caller must set out->exit_code and out->output first, because a missing journal is reported
// with both. A journal that is missing or does not parse fails the run before the tree is read.
bool ReadOutcome(const std::string& journal, const std::string& root,
                 const std::string& bin, const Scenario& s, Outcome* out,
                 std::string* error) {
  if (!fs::exists(journal)) {
    *error = "no journal (exit " + std::to_string(out->exit_code) +
             "): " + out->output;
    return false;
  }
  try {
    out->events = testing_support::ParseJsonLines(FileText(journal));
  } catch (const std::exception& e) {
    *error = journal + ": " + e.what();
    return false;
  }
  return ReadTree(root, bin, s, &out->tree, error);
}

// Runs through cedevice with a clock 20 times fast, a 120-second timeout and a restart request
// that returns to its caller.
class EmulatedDevice : public Platform {
 public:
  EmulatedDevice(const std::string& name, const std::string& bin)
      : Platform(name, bin) {}

  bool LimitsFreeSpace() const override { return true; }

  // Both programs are needed: PrepareDevice copies sweeper.exe or builds the package on
  // sfxstub.exe, depending on the scenario.
  std::vector<std::string> Missing() const override {
    std::vector<std::string> missing;
    for (const char* program : {"sfxstub.exe", "sweeper.exe"}) {
      if (!fs::exists(bin() + "/" + program)) {
        missing.push_back(name() + ": no " + bin() + "/" + program);
      }
    }
    return missing;
  }

  void Prepare(const Scenario& s, const std::string& work) override {
    // The files go in first, so that init finds a folder that is already filled.
    PrepareDevice(s, work + "/device", bin());
    // cedevice runs only on a device that its init made or adopted.
    testing_support::RunTool("cedevice", {"init", "--root", work + "/device"});
  }

  bool Run(const Scenario& s, const std::string& work, Outcome* out,
           std::string* error) override {
    const std::string root = work + "/device";
    // The argument order is cedevice's options, then the scenario's --press/--key pairs, then the
    // program and its command line, which is passed even when empty.
    std::vector<std::string> args = {"run",
                                     "--root",
                                     root,
                                     "--journal",
                                     work + "/journal.jsonl",
                                     "--clock-scale",
                                     "20",
                                     "--timeout",
                                     "120",
                                     "--reboot",
                                     "returns"};
    // Only this platform receives the figure, matching LimitsFreeSpace() returning true.
    if (s.free_bytes) {
      args.push_back("--free-bytes");
      args.push_back(std::to_string(*s.free_bytes));
    }
    args.insert(args.end(), s.inputs.begin(), s.inputs.end());
    args.push_back(Program(s));
    args.push_back(s.command_line);
    const ProcessResult r = testing_support::RunTool("cedevice", args);
    out->exit_code = r.exit_code;
    out->output = r.out + r.err;
    return ReadOutcome(work + "/journal.jsonl", root, bin(), s, out, error);
  }
};

// Keeps a reference to `wine`, so that object must outlive this platform.
class Wine : public Platform {
 public:
  explicit Wine(const testing_support::WinePlatform& wine)
      : Platform("wine-" + wine.name, wine.windows_bin), wine_(wine) {}

  bool LimitsFreeSpace() const override { return false; }

  std::vector<std::string> Missing() const override {
    std::vector<std::string> missing = wine_.Missing();
    for (std::string& line : missing) line = name() + ": " + line;
    return missing;
  }

  void Prepare(const Scenario& s, const std::string& work) override {
    // Wine may run as another user, who must reach the folders inside.
    fs::create_directories(work + "/journal");
    // Adds search permission for group and others on `work` itself, so another user can reach the
    // folders under it.
    fs::permissions(work, fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    PrepareDevice(s, work + "/device", bin());
  }

  bool Run(const Scenario& s, const std::string& work, Outcome* out,
           std::string* error) override {
    // Receives the reason when no Wine session could be had.
    std::string why;
    testing_support::WineSession* session =
        testing_support::WineSession::Get(wine_, &why);
    if (session == nullptr) {
      *error = name() + " did not start: " + why;
      return false;
    }
    const std::string root = work + "/device";
    std::vector<std::string> args = {"--timeout", "60"};
    // Driver-only options go before the inputs and the program; the emulated device never receives
    // them.
    args.insert(args.end(), s.driver_options.begin(), s.driver_options.end());
    args.insert(args.end(), s.inputs.begin(), s.inputs.end());
    args.push_back(Program(s));
    // Unlike cedevice, the driver gets no argument at all for an empty command line.
    if (!s.command_line.empty()) args.push_back(s.command_line);
    const ProcessResult r =
        session->RunDriver(root, work + "/journal/journal.jsonl", args);
    out->exit_code = r.exit_code;
    out->output = r.out + r.err;
    return ReadOutcome(work + "/journal/journal.jsonl", root, bin(), s, out,
                       error);
  }

 private:
  const testing_support::WinePlatform& wine_;
};

}  // namespace

std::unique_ptr<Platform> MakeEmulatedDevice(const std::string& name,
                                             const std::string& bin) {
  return std::make_unique<EmulatedDevice>(name, bin);
}

std::unique_ptr<Platform> MakeWine(const testing_support::WinePlatform& wine) {
  return std::make_unique<Wine>(wine);
}

// The stub's trailer (its last kStubTrailerBytes) is cut off and the entries are added in scenario
// order. zero_digest wins over bad_digest and stores 32 '0' characters. bad_digest stores the
// digest of the contents plus "x", which cannot match the contents stored.
std::string BuildPackage(const Scenario& s, const std::string& stub) {
  testing_support::RawPackage p;
  const std::string image = FileText(stub);
  p.image = image.substr(0, image.size() - testing_support::kStubTrailerBytes);
  for (const Entry& e : s.entries) {
    p.Add(e.name, e.contents,
          e.zero_digest  ? std::u16string(32, u'0')
          : e.bad_digest ? Md5Text(e.contents + "x")
                         : Md5Text(e.contents));
  }
  p.delete_list = s.delete_list;
  return p.Build();
}

// Leading backslashes are dropped and the remaining ones become "/". For example, root "w/device"
// and "\Temp\setup.exe" give "w/device/Temp/setup.exe".
std::string HostPathOf(const std::string& root,
                       const std::string& device_path) {
  std::string relative =
      device_path.substr(device_path.find_first_not_of('\\'));
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return root + "/" + relative;
}

void PrepareDevice(const Scenario& s, const std::string& root,
                   const std::string& bin) {
  // Every device has these, as cedevice init makes them.
  for (const char* folder :
       {"Temp", "Windows", "Program Files", "My Documents"}) {
    fs::create_directories(fs::path(root) / folder);
  }
  // Items are made in vector order. A file's parent folders are created as needed, and its
  // contents are written byte for byte.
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
      // Clears the write bits for owner, group and others; folders marked read-only are handled
      // the same way.
      fs::permissions(fs::path(root) / e.path,
                      fs::perms::owner_write | fs::perms::group_write |
                          fs::perms::others_write,
                      fs::perm_options::remove);
    }
  }
  if (s.entries.empty()) {
    fs::copy_file(bin + "/sweeper.exe", root + "/Windows/sweeper.exe");
  } else {
    // The package's folder must already exist; the default \Temp is one of the four folders made
    // above.
    std::ofstream(HostPathOf(root, s.package), std::ios::binary)
        << BuildPackage(s, bin + "/sfxstub.exe");
  }
}

}  // namespace platforms
