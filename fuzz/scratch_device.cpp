// ScratchDevice.
#include "scratch_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "win32/internal.h"

namespace fuzzing {

namespace fs = std::filesystem;

namespace {

// Being noreturn lets callers use it in place of a return value on any failed step.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
  std::abort();
}

void WriteFile(const fs::path& path, const std::string& contents) {
  // Missing parent folders are made first, so Reset can lay out nested paths in one call each.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) Fail("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// 0444 leaves the file readable by all and writable by none; the result of chmod is not checked.
void MakeReadOnly(const fs::path& path) { ::chmod(path.c_str(), 0444); }

}  // namespace

ScratchDevice::ScratchDevice() {
  // TMPDIR is used only when it is set and not empty; otherwise /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/selfextract-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
  root_ = pattern;
  device_root_ = root_ + "/device";
  fs::create_directories(device_root_);
  WriteFile(root_ + "/canary/secret.txt", "canary");
  WriteFile(root_ + "/canary/sub/deep.txt", "deeper canary");
  WriteFile(root_ + "/beside.txt", "beside the device");
  // The snapshot is taken once, after the canary files and beside.txt exist, and before any input
  // runs; CheckCanary compares every later walk against it.
  canary_ = Outside();
  std::string error;
  host_ = device::HostDevice::Create(device_root_, {}, &error);
  if (!host_) Fail(error);
}

ScratchDevice::~ScratchDevice() {
  // The device is released before its folder is removed.
  host_.reset();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void ScratchDevice::Reset() {
  std::error_code ec;
  // Only the device folder's contents are cleared, so the canary tree beside it survives every
  // Reset; errors are ignored.
  for (const auto& entry : fs::directory_iterator(device_root_, ec)) {
    fs::remove_all(entry.path(), ec);
  }
  const fs::path dev(device_root_);
  WriteFile(dev / "Windows/old.dll", "old library");
  WriteFile(dev / "Windows/ro.txt", "read-only");
  MakeReadOnly(dev / "Windows/ro.txt");
  WriteFile(dev / "Data/tree/a.txt", "a");
  WriteFile(dev / "Data/tree/sub/b.txt", "b");
  WriteFile(dev / "Data/tree/sub/ro.txt", "read-only inside");
  MakeReadOnly(dev / "Data/tree/sub/ro.txt");
  fs::create_directories(dev / "Data/empty");
  // One absolute link and one relative link reach the canary folder ("../canary" resolves from the
  // device folder to the scratch folder), and one reaches a canary file; link errors are ignored.
  fs::create_symlink(root_ + "/canary", dev / "link", ec);
  fs::create_symlink("../canary", dev / "uplink", ec);
  fs::create_symlink(root_ + "/canary/secret.txt", dev / "Data/filelink", ec);
}

void ScratchDevice::Write(const std::string& relative,
                          const std::string& contents) const {
  WriteFile(fs::path(device_root_) / relative, contents);
}

std::map<std::string, std::string> ScratchDevice::Outside() const {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) Fail("cannot walk " + root_);
    const fs::path& path = it->path();
    // The device folder is neither recorded nor entered, because inputs change it on every run.
    if (path == fs::path(device_root_)) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    // lstat records a link itself rather than its target, so a link that was repointed also shows
    // as a change.
    if (::lstat(path.c_str(), &st) != 0) Fail("cannot stat " + path.string());
    // The mode is written in decimal: a regular file of mode 0100644 holding "canary" gives
    // "33188:canary".
    std::string value = std::to_string(st.st_mode) + ":";
    if (S_ISREG(st.st_mode)) value += ReadFile(path);
    if (S_ISLNK(st.st_mode)) value += fs::read_symlink(path, ec).string();
    tree[path.string()] = value;
  }
  return tree;
}

void ScratchDevice::CheckCanary() const {
  if (Outside() != canary_) Fail("a file outside the device changed");
}

void ScratchDevice::CheckNoOpenHandles() {
  // Static because the counts are kept by the win32 layer, not by any one scratch device.
  if (win32::OpenHandleCount(win32::HandleKind::kFile) != 0 ||
      win32::OpenHandleCount(win32::HandleKind::kFind) != 0) {
    Fail("a handle was left open");
  }
}

uint64_t ScratchDevice::LargestFile() const {
  uint64_t largest = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(device_root_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) Fail("cannot walk the device");
    // Links are skipped so that the link to the canary file is never counted as a file on the
    // device.
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    largest = std::max<uint64_t>(largest, it->file_size(ec));
  }
  return largest;
}

}  // namespace fuzzing
