// TempDeviceTest.
#include "support/temp_device.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

void TempDeviceTest::SetUp() {
  // An empty TMPDIR is treated as unset, so the folder goes under /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/selfextract-device-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  std::string error;
  host_ = device::HostDevice::Create(root_, {}, &error);
  ASSERT_TRUE(host_) << error;
  // Installs the host device itself, with no module path.
  Install(host_.get());
}

void TempDeviceTest::TearDown() {
  // The device is uninstalled first, whether or not the test failed, and only then is its folder
  // kept or removed.
  scope_.reset();
  if (HasFailure()) {
    std::fprintf(stderr, "kept device folder: %s\n", root_.c_str());
    return;
  }
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TempDeviceTest::Install(device::Device* device, std::u16string module) {
  // Resetting first destroys the old ScopedDevice before the new one is built, so two are never
  // alive at once.
  scope_.reset();
  scope_ = std::make_unique<device::ScopedDevice>(device, std::move(module));
}

std::string TempDeviceTest::Host(const std::string& relative) const {
  return root_ + "/" + relative;
}

void TempDeviceTest::MakeDir(const std::string& relative) const {
  fs::create_directories(Host(relative));
  host_->HostChanged();
}

void TempDeviceTest::WriteHost(const std::string& relative,
                               const std::string& contents) const {
  const fs::path path = Host(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  out.close();
  host_->HostChanged();
}

std::string TempDeviceTest::ReadHost(const std::string& relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool TempDeviceTest::Exists(const std::string& relative) const {
  struct stat st;
  // Uses lstat, so a dangling link counts as existing.
  return ::lstat(Host(relative).c_str(), &st) == 0;
}

void TempDeviceTest::MakeReadOnly(const std::string& relative) const {
  struct stat st;
  ASSERT_EQ(::stat(Host(relative).c_str(), &st), 0);
  // Clears the write bits for owner, group and others and keeps the rest of the mode. A failed
  // ASSERT returns only from this helper.
  ASSERT_EQ(::chmod(Host(relative).c_str(), st.st_mode & ~0222), 0);
}

}  // namespace testing_support
