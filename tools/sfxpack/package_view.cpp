// PackageView: a host package read through the device layer.
#include "sfxpack/package_view.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "device/utf.h"

namespace sfxpack {

bool PackageView::Open(const std::string& host_path, std::string* error) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) {
    *error = host_path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = host_path + ": not a regular file";
    return false;
  }
  const std::filesystem::path path(host_path);
  const std::string folder =
      path.has_parent_path() ? path.parent_path().string() : ".";
  auto name = device::Utf8ToUtf16(path.filename().string());
  device::DevicePath parsed;
  if (!name || device::ParsePath(u"\\" + *name, device::Wildcards::kReject,
                                 &parsed) != device::Status::kOk) {
    *error = host_path + ": the device cannot name this file; rename it";
    return false;
  }
  device_ = device::HostDevice::Create(folder, {}, error);
  if (!device_) return false;
  scope_ = std::make_unique<device::ScopedDevice>(device_.get());
  device_path_ = CString((u"\\" + *name).c_str());
  return true;
}

int PackageView::Read(CSfxArchive* archive) const {
  return archive->ReadTrailer(device_path_);
}

std::string DescribeResult(int result) {
  return device::Utf16ToUtf8Lossy(ResultMessage(result)) + " (" +
         std::to_string(result) + ")";
}

}  // namespace sfxpack
