// A device and a file that pass every call to the ones they wrap: the base
// of the decorators (fault injection, a mounted file, the power-cut
// counter), which override only the calls they change.
#ifndef SELFEXTRACT_DEVICE_FORWARDING_DEVICE_H_
#define SELFEXTRACT_DEVICE_FORWARDING_DEVICE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"

namespace device {

class ForwardingDevice : public Device {
 public:
  // `base` must outlive this device and every file opened through it.
  explicit ForwardingDevice(Device* base) : base_(base) {}

  Status Open(const DevicePath& path, uint32_t access, uint32_t share,
              Disposition disposition, std::unique_ptr<File>* file,
              bool* existed) override {
    return base_->Open(path, access, share, disposition, file, existed);
  }
  Status GetInfo(const DevicePath& path, FileInfo* info) override {
    return base_->GetInfo(path, info);
  }
  Status SetAttributes(const DevicePath& path, uint32_t attributes) override {
    return base_->SetAttributes(path, attributes);
  }
  Status DeleteFile(const DevicePath& path) override {
    return base_->DeleteFile(path);
  }
  Status CreateDirectory(const DevicePath& path) override {
    return base_->CreateDirectory(path);
  }
  Status RemoveDirectory(const DevicePath& path) override {
    return base_->RemoveDirectory(path);
  }
  Status List(const DevicePath& directory,
              std::vector<FileInfo>* entries) override {
    return base_->List(directory, entries);
  }
  Status FreeSpace(const DevicePath& path, uint64_t* free_bytes) override {
    return base_->FreeSpace(path, free_bytes);
  }
  Status HostPathOf(const DevicePath& path, std::string* host_path) override {
    return base_->HostPathOf(path, host_path);
  }

 protected:
  Device* base() const { return base_; }

 private:
  Device* const base_;
};

class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> base)
      : base_(std::move(base)) {}

  Status ReadAt(uint64_t offset, void* buffer, uint32_t count,
                uint32_t* done) override {
    return base_->ReadAt(offset, buffer, count, done);
  }
  Status WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                 uint32_t* done) override {
    return base_->WriteAt(offset, buffer, count, done);
  }
  Status Size(uint64_t* size) override { return base_->Size(size); }

 protected:
  File& base() const { return *base_; }

 private:
  const std::unique_ptr<File> base_;
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_FORWARDING_DEVICE_H_
