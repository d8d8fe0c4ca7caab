// The work the package format itself fixes, and nothing else: for each
// entry, look its name up, make the file, copy its data out of the package,
// read it back and check its MD5 with the stub's own CMd5. No device rules
// (no sharing locks, no folder lock, no walk checks, no letter-case index,
// no free-space query), no dialog, no second process. bench/compare runs it
// as the bound that any installer of the format meets on this machine.
//
//   BUILD/bench/essential_install PACKAGE LIST DIR
//
// LIST has one entry a line, in the order of installation:
// SIZE<TAB>OFFSET<TAB>MD5<TAB>NAME, NAME a device path ("\Data\a.txt").
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "device/utf.h"
#include "md5.h"

namespace {

constexpr size_t kChunk = 1 << 20;  // the stub's copy chunk
// Small entries come out of one read-ahead window, as the device's reads
// of the package do.
constexpr size_t kWindow = 64 * 1024;

int Fail(const std::string& what) {
  std::fprintf(stderr, "essential_install: %s: %s\n", what.c_str(),
               std::strerror(errno));
  return 1;
}

// Moves `count` bytes at `offset` with `call` (pread or pwrite), however
// many calls it takes.
template <typename Call, typename Byte>
bool Whole(Call call, int fd, Byte* bytes, size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t n = call(fd, bytes, count, offset);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: essential_install PACKAGE LIST DIR\n");
    return 2;
  }
  const int package = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (package < 0) return Fail(argv[1]);
  std::ifstream list(argv[2]);
  if (!list) return Fail(argv[2]);
  const std::string root = argv[3];

  std::vector<char> buffer(kChunk), window(kWindow);
  off_t window_start = 0;
  size_t window_size = 0;
  std::string current;  // the folder `dir` holds open
  int dir = -1;
  std::string line;
  while (std::getline(list, line)) {
    unsigned long long size_field = 0, offset_field = 0;
    char md5_field[33] = {};
    int name_at = 0;
    if (std::sscanf(line.c_str(), "%llu\t%llu\t%32s\t%n", &size_field,
                    &offset_field, md5_field, &name_at) != 3 ||
        name_at == 0) {
      std::fprintf(stderr, "essential_install: %s: bad line: %s\n", argv[2],
                   line.c_str());
      return 2;
    }
    const size_t size = size_field;
    const auto offset = static_cast<off_t>(offset_field);
    std::string name = line.substr(static_cast<size_t>(name_at));
    for (char& c : name) c = c == '\\' ? '/' : c;
    const std::string path = root + name;

    // The folder is opened once for all its entries, as the device keeps
    // the last walk open.
    const size_t last = path.rfind('/');
    const std::string folder = path.substr(0, last);
    const std::string leaf = path.substr(last + 1);
    if (folder != current) {
      for (size_t slash = path.find('/', root.size() + 1); slash <= last;
           slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
          return Fail(prefix);
        }
      }
      if (dir >= 0) ::close(dir);
      dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0) return Fail(folder);
      current = folder;
    }
    struct stat st;
    if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::unlinkat(dir, leaf.c_str(), 0) != 0) {
      return Fail(path);
    }
    const int out = ::openat(dir, leaf.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return Fail(path);
    for (size_t done = 0; done < size;) {
      const size_t n = std::min(kChunk, size - done);
      const off_t at = offset + static_cast<off_t>(done);
      const char* data = buffer.data();
      if (n <= kWindow) {
        if (at < window_start ||
            at + static_cast<off_t>(n) >
                window_start + static_cast<off_t>(window_size)) {
          // Entries go in from the last record, whose data lies first in
          // the package: a window read before the last one ends with this
          // entry.
          off_t start = at;
          if (at < window_start) {
            const off_t end = at + static_cast<off_t>(n);
            start = std::max<off_t>(0, end - static_cast<off_t>(kWindow));
          }
          const ssize_t got = ::pread(package, window.data(), kWindow, start);
          if (got < at - start + static_cast<off_t>(n)) return Fail(argv[1]);
          window_start = start;
          window_size = static_cast<size_t>(got);
        }
        data = window.data() + (at - window_start);
      } else if (!Whole(::pread, package, buffer.data(), n, at)) {
        return Fail(argv[1]);
      }
      if (!Whole(::pwrite, out, data, n, static_cast<off_t>(done)))
        return Fail(path);
      done += n;
    }
    ::close(out);

    const int in = ::openat(dir, leaf.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(path);
    CMd5 digest;
    // A short read of a file nobody writes is its end.
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(in, buffer.data(), kChunk, at);
      if (n < 0) return Fail(path);
      digest.Update(reinterpret_cast<const BYTE*>(buffer.data()),
                    static_cast<UINT>(n));
      if (static_cast<size_t>(n) < kChunk) break;
      at += n;
    }
    ::close(in);
    if (device::Utf16ToUtf8Lossy(digest.FinalHex().GetString()) != md5_field) {
      std::fprintf(stderr, "essential_install: %s: digest differs\n",
                   name.c_str());
      return 1;
    }
  }
  return 0;
}
