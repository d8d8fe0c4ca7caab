// A host package file read by position, for the checks that go past the
// stub's reader: where the data area ends, and the digest of a run of data.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_FILE_H_
#define SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sfxpack {

class PackageFile {
 public:
  explicit PackageFile(const std::string& path);
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // For readers by position on other threads (pread only).
  int fd() const { return fd_; }
  uint64_t Size() const;
  bool ReadAt(uint64_t offset, void* out, size_t count) const;
  // The MD5 digest text of `size` bytes at `offset`; each piece read is
  // also handed to `each`, when given.
  bool Md5(uint64_t offset, uint64_t size, std::u16string* digest,
           const std::function<bool(const char*, size_t)>& each = {}) const;
  // Where the data area ends: the start of the trailer. False when the
  // trailer cannot be measured.
  bool DataEnd(uint64_t* end) const;

 private:
  int fd_;
};

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_FILE_H_
