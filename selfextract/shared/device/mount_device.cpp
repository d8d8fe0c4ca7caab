// MountDevice: one read-only file of another device at a fixed path.
#include "device/mount_device.h"

namespace device {

// Compares component by component, ignoring letter case, so "\App\Data.bin" matches a mount at
// "\app\DATA.BIN". A path of another depth never matches, and a trailing separator is not
// considered.
bool MountDevice::IsMounted(const DevicePath& path) const {
  if (path.parts.size() != at_.parts.size()) return false;
  for (size_t i = 0; i < path.parts.size(); ++i) {
    if (!EqualsIgnoreCase(path.parts[i], at_.parts[i])) return false;
  }
  return true;
}

Status MountDevice::Open(const DevicePath& path, uint32_t access,
                         uint32_t share, Disposition disposition,
                         std::unique_ptr<File>* file, bool* existed) {
  if (!IsMounted(path)) {
    return ForwardingDevice::Open(path, access, share, disposition, file,
                                  existed);
  }
  // Cleared before the refusal below, so a refused open leaves the caller no file.
  file->reset();
  *existed = false;
  // Anything that could write, create or truncate is refused. Otherwise the source opens file_
  // only as it exists, with the caller's access and share.
  if ((access & kAccessWrite) || disposition == Disposition::kCreateAlways ||
      disposition == Disposition::kTruncateExisting ||
      disposition == Disposition::kCreateNew) {
    return Status::kAccessDenied;
  }
  return source_->Open(file_, access, share, Disposition::kOpenExisting, file,
                       existed);
}

Status MountDevice::GetInfo(const DevicePath& path, FileInfo* info) {
  if (!IsMounted(path)) return ForwardingDevice::GetInfo(path, info);
  const Status status = source_->GetInfo(file_, info);
  // The source's own name for the file is replaced by the mount path's last component.
  if (status == Status::kOk) info->name = at_.parts.back();
  return status;
}

Status MountDevice::SetAttributes(const DevicePath& path, uint32_t attributes) {
  return IsMounted(path) ? Status::kAccessDenied
                         : ForwardingDevice::SetAttributes(path, attributes);
}

Status MountDevice::DeleteFile(const DevicePath& path) {
  return IsMounted(path) ? Status::kAccessDenied
                         : ForwardingDevice::DeleteFile(path);
}

Status MountDevice::CreateDirectory(const DevicePath& path) {
  // The mounted file already holds this name, so no folder can be made there.
  return IsMounted(path) ? Status::kAlreadyExists
                         : ForwardingDevice::CreateDirectory(path);
}

Status MountDevice::RemoveDirectory(const DevicePath& path) {
  return IsMounted(path) ? Status::kNotADirectory
                         : ForwardingDevice::RemoveDirectory(path);
}

}  // namespace device
