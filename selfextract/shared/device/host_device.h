// A device whose file system is a folder on the host. Paths are confined to
// the folder, looked up without regard to letter case, and never follow a
// symbolic link; read-only and sharing rules are enforced here, across
// processes, because the tests run as root.
#ifndef SELFEXTRACT_DEVICE_HOST_DEVICE_H_
#define SELFEXTRACT_DEVICE_HOST_DEVICE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/device.h"

namespace device {

class NameIndex;
class UniqueFd;
class WalkCache;

class HostDevice : public Device {
 public:
  struct Options {
    // Report this figure instead of the host volume's free space.
    std::optional<uint64_t> free_bytes;
  };

  // Null with `*error` set when `root` is not an accessible folder.
  static std::unique_ptr<HostDevice> Create(const std::string& root,
                                            const Options& options,
                                            std::string* error);
  ~HostDevice() override;
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;

  const std::string& root() const { return root_; }

  Status Open(const DevicePath& path, uint32_t access, uint32_t share,
              Disposition disposition, std::unique_ptr<File>* file,
              bool* existed) override;
  Status GetInfo(const DevicePath& path, FileInfo* info) override;
  Status SetAttributes(const DevicePath& path, uint32_t attributes) override;
  Status DeleteFile(const DevicePath& path) override;
  Status CreateDirectory(const DevicePath& path) override;
  Status RemoveDirectory(const DevicePath& path) override;
  Status List(const DevicePath& directory,
              std::vector<FileInfo>* entries) override;
  Status FreeSpace(const DevicePath& path, uint64_t* free_bytes) override;
  Status HostPathOf(const DevicePath& path, std::string* host_path) override;

 private:
  struct Located;
  HostDevice(std::string root, int root_fd, const Options& options);
  Status Locate(const DevicePath& path, Located* out);
  // Removes the located entry (flags of unlinkat), keeping the index.
  Status Unlink(const Located& loc, int flags);

  std::string root_;
  int root_fd_;  // owned by root_dir_
  std::shared_ptr<const UniqueFd> root_dir_;
  Options options_;
  std::unique_ptr<NameIndex> index_;
  std::unique_ptr<WalkCache> walks_;
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_HOST_DEVICE_H_
