// End-to-end runs of packages and of the cleanup helper through cedevice,
// on a device in a temporary folder, with a fast clock; packages are built
// from the delivered stub by the tests' own writer.
#ifndef SELFEXTRACT_TESTS_E2E_INSTALL_FIXTURE_H_
#define SELFEXTRACT_TESTS_E2E_INSTALL_FIXTURE_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/cedevice_fixture.h"
#include "support/json_lines.h"
#include "support/md5_text.h"
#include "support/trailer_builder.h"

namespace testing_support {

// Everything below `folder`, links not followed: kind, mode and contents.
inline std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st;
    EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
    std::string value = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) value += ":" + FileText(e.path().string());
    tree[e.path().string()] = value;
  }
  return tree;
}

class InstallTest : public CedeviceFixture {
 protected:
  // A package on the real stub: the stub image without its template
  // trailer, then the given data and trailer.
  RawPackage Package() {
    RawPackage p;
    const std::string stub = FileText(BinDir() + "/sfxstub.exe");
    p.image = stub.substr(0, stub.size() - kStubTrailerBytes);
    return p;
  }
  void Add(RawPackage* p, const std::u16string& name, const std::string& data) {
    p->Add(name, data, Md5Text(data));
  }
  std::string Write(const RawPackage& p,
                    const std::string& name = "setup.exe") {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << p.Build();
    return path;
  }

  ProcessResult Install(const std::string& package,
                        const std::vector<std::string>& extra = {},
                        const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"install"};
    for (const auto& a : Common(extra)) args.push_back(a);
    args.push_back(package);
    return Cedevice(args, env);
  }
  // A package whose signature is damaged is refused by install before it
  // is copied; the stub's own check of it is reached by copying it to
  // \Temp by hand and running it there.
  ProcessResult InstallOrRun(const std::string& package,
                             const std::vector<std::string>& extra = {}) {
    std::ifstream in(package, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string signature = Utf16Le(u"!TALVERO_SFX!");
    if (bytes.ends_with(signature)) return Install(package, extra);
    const std::string name = std::filesystem::path(package).filename();
    std::filesystem::create_directories(root_ + "/Temp");
    std::filesystem::copy_file(
        package, root_ + "/Temp/" + name,
        std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(root_ + "/Temp/" + name,
                                 std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::vector<std::string> args = {"run"};
    for (const auto& a : Common(extra)) args.push_back(a);
    args.push_back("\\Temp\\" + name);
    return Cedevice(args);
  }
  // Puts the built sweeper on the device, as a finished install leaves it.
  void PlaceSweeper() {
    std::filesystem::create_directories(root_ + "/Windows");
    std::filesystem::copy_file(
        BinDir() + "/sweeper.exe", root_ + "/Windows/sweeper.exe",
        std::filesystem::copy_options::overwrite_existing);
  }

  std::vector<std::string> Texts(const std::string& prog, int control) {
    std::vector<std::string> out;
    for (const JsonValue& e : Events("text", prog)) {
      if (e.Num("control") == control) out.push_back(e.Str("text"));
    }
    return out;
  }
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_E2E_INSTALL_FIXTURE_H_
