// CedeviceFixture: runs of cedevice on a temporary device.
#include "support/cedevice_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace testing_support {

// The base SetUp creates dir_ first, and the device lives inside it. The ASSERT stops the test if
// the init run fails.
void CedeviceFixture::SetUp() {
  TempFolderTest::SetUp();
  root_ = dir_ + "/device";
  ASSERT_EQ(Cedevice({"init", "--root", root_}).exit_code, 0);
}

// Every cedevice run passes through here, so a sanitizer report on standard error fails the
// current test while the result is still returned.
ProcessResult CedeviceFixture::Cedevice(std::vector<std::string> args,
                                        const std::vector<std::string>& env) {
  ProcessResult r = RunTool("cedevice", std::move(args), env);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  return r;
}

// The journal goes to dir_/journal.jsonl, where Journal reads it. The clock runs 20 times faster,
// and `extra` comes last.
std::vector<std::string> CedeviceFixture::Common(
    const std::vector<std::string>& extra) const {
  std::vector<std::string> args = {
      "--root",        root_, "--journal", dir_ + "/journal.jsonl",
      "--clock-scale", "20",  "--timeout", run_timeout_};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The arguments are built in the order run, common options, `extra`, program, and then the whole
// command line as one argument.
ProcessResult CedeviceFixture::RunOnDevice(
    const std::string& program, const std::string& command_line,
    const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"run"};
  for (const auto& a : Common(extra)) args.push_back(a);
  args.push_back(program);
  args.push_back(command_line);
  return Cedevice(args);
}

// Re-reads and parses the whole journal on each call, so it shows every run so far. A malformed
// line throws.
std::vector<JsonValue> CedeviceFixture::Journal() const {
  return ParseJsonLines(FileText(dir_ + "/journal.jsonl"));
}

// An empty `prog` matches events of any program.
std::vector<JsonValue> CedeviceFixture::Events(const std::string& ev,
                                               const std::string& prog) const {
  std::vector<JsonValue> out;
  for (const JsonValue& e : Journal()) {
    if (e.Str("ev") == ev && (prog.empty() || e.Str("prog") == prog)) {
      out.push_back(e);
    }
  }
  return out;
}

bool CedeviceFixture::OnDevice(const std::string& relative) const {
  return std::filesystem::exists(root_ + "/" + relative);
}

}  // namespace testing_support
