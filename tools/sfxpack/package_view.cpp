// PackageView: a host package read through the device layer.
#include "sfxpack/package_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "device/utf.h"
#include "md5.h"
#include "sfxpack/commands.h"
#include "sfxpack/display.h"
#include "sfxpack/package_check.h"

namespace sfxpack {

namespace {

// Where an installation sees the package: a folder no package installs to.
const char16_t kMountPath[] = u"\\.sfxpack\\package.exe";

}  // namespace

// The file's own name must parse as a device path directly under the root, with wildcards refused,
// because the device made from its folder names it that way. The folder is "." when the path has
// none.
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
  // The result rests on the device being created; host_path_ is set either way.
  host_path_ = host_path;
  return folder_ != nullptr;
}

void PackageView::ShowAlone() {
  // The old scope is destroyed before the new one is made, so two scopes never exist at once.
  scope_.reset();
  scope_ = std::make_unique<device::ScopedDevice>(folder_.get());
  device_path_ = CString(file_.Text().c_str());
}

void PackageView::ShowOn(device::Device* base) {
  device::DevicePath at;
  device::ParsePath(kMountPath, device::Wildcards::kReject, &at);
  // The scope goes before the mount is replaced, since the old scope refers to the old mount.
  scope_.reset();
  mount_ =
      std::make_unique<device::MountDevice>(base, at, folder_.get(), file_);
  scope_ = std::make_unique<device::ScopedDevice>(mount_.get());
  device_path_ = CString(kMountPath);
}

int PackageView::Read(CSfxArchive* archive) const {
  return archive->ReadTrailer(device_path_);
}

// For example, result 5 reads "MESSAGE (5)", with the message converted lossily to UTF-8.
std::string DescribeResult(int result) {
  return device::Utf16ToUtf8Lossy(ResultMessage(result)) + " (" +
         std::to_string(result) + ")";
}

// The host checks run before the reader, so a missing, unreadable or cut file is named by its
// precise cause. -1 marks success because callers take only a value of 0 or more as an exit
// status.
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

namespace {

// The digest of the package's first `size` bytes; "" when they cannot be
// read.
std::string DigestOfStart(const std::string& package, uint64_t size) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(package.c_str(), "rb"), &std::fclose);
  if (!file) return "";
  CMd5 md5;
  std::vector<BYTE> buffer(1 << 20);
  // A read that returns nothing before `size` bytes, from an error or an early end, gives ""
  // rather than a digest of part of the stub.
  for (uint64_t at = 0; at < size;) {
    const auto want =
        static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
    const size_t n = std::fread(buffer.data(), 1, want, file.get());
    if (n == 0) return "";
    md5.Update(buffer.data(), static_cast<UINT>(n));
    at += n;
  }
  return device::Utf16ToUtf8Lossy(Text(md5.FinalHex()));
}

}  // namespace

int ReadContentsOrFail(const std::string& package, bool json,
                       PackageContents* contents) {
  PackageView view;
  CSfxArchive archive;
  if (int status = ReadPackageOrFail(package, json, &view, &archive);
      status >= 0) {
    return status;
  }
  contents->root = Text(archive.m_strRootPath);
  for (const std::string& item : archive.m_deleteList)
    contents->deletes.push_back(FromCp1252(item));
  // The stub is what lies before the first entry's data.
  uint64_t stub_size = UINT64_MAX;
  // The entries are walked from the last to the first, the order in which they install, so files
  // is in installation order.
  for (auto it = archive.m_entries.rbegin(); it != archive.m_entries.rend();
       ++it) {
    contents->files.push_back({Text(it->strName), it->nSize, Text(it->strMd5)});
    // The stub size is the lowest data offset: with entries at 4096 and 9000 it is 4096. With no
    // entries, stub_md5 stays empty.
    stub_size = std::min<uint64_t>(stub_size, it->nOffset);
  }
  if (stub_size != UINT64_MAX)
    contents->stub_md5 = DigestOfStart(package, stub_size);
  return -1;
}

}  // namespace sfxpack
