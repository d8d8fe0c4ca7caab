// TempFolderTest and its helpers.
#include "support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

void TempFolderTest::SetUp() {
  // Always under /tmp, unlike TempDeviceTest, which uses TMPDIR.
  std::string pattern = "/tmp/selfextract-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void TempFolderTest::TearDown() {
  // A failing test keeps its folder and prints its path for inspection.
  if (HasFailure()) {
    std::fprintf(stderr, "kept test folder: %s\n", dir_.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TempFolderTest::Path(const std::string& name) const {
  return dir_ + "/" + name;
}

void TempFolderTest::Write(const std::string& name,
                           const std::string& contents) const {
  std::filesystem::create_directories(
      std::filesystem::path(Path(name)).parent_path());
  // Truncates any existing file. The temporary stream is flushed and closed at the end of the
  // statement.
  std::ofstream(Path(name), std::ios::binary) << contents;
}

// A file that cannot be opened gives empty text rather than an error.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProcessResult RunTool(const std::string& tool, std::vector<std::string> args,
                      const std::vector<std::string>& env) {
  // The tool's path becomes argv[0], ahead of the caller's arguments.
  args.insert(args.begin(), ToolDir() + "/" + tool);
  return RunProcess(args, env);
}

}  // namespace testing_support
