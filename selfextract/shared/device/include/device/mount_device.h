// Shows one file of another device, read-only, at a fixed path of a base
// device; every other path is the base device's. The host tools use it to
// put a package from anywhere beside the folder they install into.
#ifndef SELFEXTRACT_DEVICE_MOUNT_DEVICE_H_
#define SELFEXTRACT_DEVICE_MOUNT_DEVICE_H_

#include "device/forwarding_device.h"

namespace device {

class MountDevice : public ForwardingDevice {
 public:
  // `base` and `source` must outlive this device.
  MountDevice(Device* base, DevicePath at, Device* source, DevicePath file)
      : ForwardingDevice(base),
        at_(std::move(at)),
        source_(source),
        file_(std::move(file)) {}

  Status Open(const DevicePath& path, uint32_t access, uint32_t share,
              Disposition disposition, std::unique_ptr<File>* file,
              bool* existed) override;
  Status GetInfo(const DevicePath& path, FileInfo* info) override;
  Status SetAttributes(const DevicePath& path, uint32_t attributes) override;
  Status DeleteFile(const DevicePath& path) override;
  Status CreateDirectory(const DevicePath& path) override;
  Status RemoveDirectory(const DevicePath& path) override;

 private:
  bool IsMounted(const DevicePath& path) const;

  DevicePath at_;
  Device* source_;
  DevicePath file_;
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_MOUNT_DEVICE_H_
