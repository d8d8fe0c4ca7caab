// Opens a host package for the system's own reader: the package's folder
// becomes a device for the scope of the view, so the stub's code reads it
// exactly as it would on the device.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_VIEW_H_
#define SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_VIEW_H_

#include <memory>
#include <string>

#include "device/host_device.h"
#include "device/process.h"
#include "sfx_archive.h"

namespace sfxpack {

class PackageView {
 public:
  // False with `error` set when the host file is not there to be read.
  bool Open(const std::string& host_path, std::string* error);
  // The reader's result code for the package.
  int Read(CSfxArchive* archive) const;
  const CString& device_path() const { return device_path_; }

 private:
  std::unique_ptr<device::HostDevice> device_;
  std::unique_ptr<device::ScopedDevice> scope_;
  CString device_path_;
};

// "MESSAGE (CODE)", the worker's words for a result code.
std::string DescribeResult(int result);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_VIEW_H_
