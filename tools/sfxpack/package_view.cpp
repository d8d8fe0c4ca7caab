// PackageView: a host package read through the device layer.
#include "sfxpack/package_view.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "device/utf.h"
#include "sfxpack/commands.h"
#include "sfxpack/package_check.h"

namespace sfxpack {

namespace {

// Where an installation sees the package: a folder no package installs to.
const char16_t kMountPath[] = u"\\.sfxpack\\package.exe";

}  // namespace

bool PackageView::Open(const std::string& host_path, std::string* error) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  const std::filesystem::path path(host_path);
  auto name = device::Utf8ToUtf16(path.filename().string());
  if (!name || device::ParsePath(u"\\" + *name, device::Wildcards::kReject,
                                 &file_) != device::Status::kOk) {
    *error = "the device cannot name this file; rename it";
    return false;
  }
  folder_ = device::HostDevice::Create(
      path.has_parent_path() ? path.parent_path().string() : ".", {}, error);
  host_path_ = host_path;
  return folder_ != nullptr;
}

void PackageView::ShowAlone() {
  scope_.reset();
  scope_ = std::make_unique<device::ScopedDevice>(folder_.get());
  device_path_ = CString(file_.Text().c_str());
}

void PackageView::ShowOn(device::Device* base) {
  device::DevicePath at;
  device::ParsePath(kMountPath, device::Wildcards::kReject, &at);
  scope_.reset();
  mount_ =
      std::make_unique<device::MountDevice>(base, at, folder_.get(), file_);
  scope_ = std::make_unique<device::ScopedDevice>(mount_.get());
  device_path_ = CString(kMountPath);
}

int PackageView::Read(CSfxArchive* archive) const {
  return archive->ReadTrailer(device_path_);
}

std::string DescribeResult(int result) {
  return device::Utf16ToUtf8Lossy(ResultMessage(result)) + " (" +
         std::to_string(result) + ")";
}

int ReadPackageOrFail(const std::string& package, bool json, PackageView* view,
                      CSfxArchive* archive) {
  PackageError error;
  if (!CheckPackageFile(package, &error)) {
    return ReportPackageError(package, error, json);
  }
  std::string why;
  if (!view->Open(package, &why)) {
    return ReportPackageError(package, {"unnamable", why}, json);
  }
  view->ShowAlone();
  const int result = view->Read(archive);
  if (result != SFX_OK) {
    return ReportPackageError(package, ReaderError(result), json);
  }
  return -1;
}

}  // namespace sfxpack
