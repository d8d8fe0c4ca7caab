// Positional reads of a host package.
#include "sfxpack/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "md5.h"
#include "sfxpack/trailer_writer.h"

namespace sfxpack {

// fd_ is negative when open fails. ok() reports that; Size then returns 0 and reads fail.
PackageFile::PackageFile(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

PackageFile::~PackageFile() {
  if (fd_ >= 0) ::close(fd_);
}

uint64_t PackageFile::Size() const {
  struct stat st;
  return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Loops until count bytes are in and retries on EINTR. An error or the end of the file before that
// returns false, and `out` may then be partly filled.
bool PackageFile::ReadAt(uint64_t offset, void* out, size_t count) const {
  auto* p = static_cast<char*>(out);
  while (count > 0) {
    const ssize_t n = ::pread(fd_, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Reads in 1 MiB pieces and hashes each before handing it to `each`. A read failure, or `each`
// returning false, stops with `digest` untouched; a size of 0 yields the digest of no bytes.
bool PackageFile::Md5(
    uint64_t offset, uint64_t size, std::u16string* digest,
    const std::function<bool(const char*, size_t)>& each) const {
  CMd5 md5;
  std::vector<char> buffer(1 << 20);
  while (size > 0) {
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
    if (!ReadAt(offset, buffer.data(), n)) return false;
    md5.Update(reinterpret_cast<const BYTE*>(buffer.data()),
               static_cast<UINT>(n));
    if (each && !each(buffer.data(), n)) return false;
    offset += n;
    size -= n;
  }
  *digest = md5.FinalHex().GetString();
  return true;
}

bool PackageFile::DataEnd(uint64_t* end) const {
  const uint64_t size = Size();
  uint64_t trailer = 0;
  if (!ok() || MeasureTrailer(
                   size,
                   [this](uint64_t at, void* out, size_t n) {
                     return ReadAt(at, out, n);
                   },
                   &trailer) != TailKind::kTrailer) {
    return false;
  }
  *end = size - trailer;
  return true;
}

}  // namespace sfxpack
