// Opens a host package for the system's own code: the package's folder
// becomes a device, alone or with the package shown on another device, so
// the stub's reader and driver read it exactly as on the device.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_VIEW_H_
#define SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_VIEW_H_

#include <memory>
#include <string>

#include "device/host_device.h"
#include "device/mount_device.h"
#include "device/process.h"
#include "sfx_archive.h"
#include "sfxpack/package_diff.h"

namespace sfxpack {

class PackageView {
 public:
  // False with `error` (the cause, without the file's name) set when the
  // host file is not there to be read.
  bool Open(const std::string& host_path, std::string* error);
  // The package's own folder is the process's device.
  void ShowAlone();
  // `base` is the process's device, with the package at a path of its own.
  void ShowOn(device::Device* base);

  // The reader's result code for the package.
  int Read(CSfxArchive* archive) const;
  const CString& device_path() const { return device_path_; }
  const std::string& host_path() const { return host_path_; }

 private:
  std::string host_path_;
  std::unique_ptr<device::HostDevice> folder_;
  device::DevicePath file_;
  std::unique_ptr<device::MountDevice> mount_;
  CString device_path_;
  std::unique_ptr<device::ScopedDevice> scope_;  // goes first
};

// "MESSAGE (CODE)", the worker's words for a result code.
std::string DescribeResult(int result);

// Opens `package` alone and reads its directory into `archive`: -1 when
// it was read, otherwise the exit status, the cause already reported (also
// as a JSON object on standard output with `json`).
int ReadPackageOrFail(const std::string& package, bool json, PackageView* view,
                      CSfxArchive* archive);

// Reads `package` as ReadPackageOrFail does into what it installs: -1 when
// it was read, otherwise the exit status, the cause already reported.
int ReadContentsOrFail(const std::string& package, bool json,
                       PackageContents* contents);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_VIEW_H_
