// The host-side checks of a package file before the stub's reader runs:
// the reader only says "Signature is invalid" or "Internal Error", which
// names neither the file nor what is wrong with it.
#include "sfxpack/package_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/json.h"
#include "sfx_archive.h"
#include "sfxpack/commands.h"
#include "sfxpack/package_view.h"
#include "sfxpack/trailer_writer.h"

namespace sfxpack {

// Maps an errno to a stable code: ENOENT to "not-found", EACCES and EPERM to "permission-denied",
// EISDIR to "not-a-file", and any other to "io-error". The message is always strerror's words with
// no file name, which ReportPackageError adds.
PackageError HostError(int err) {
  const std::string words = std::strerror(err);
  switch (err) {
    case ENOENT:
      return {"not-found", words};
    case EACCES:
    case EPERM:
      return {"permission-denied", words};
    case EISDIR:
      return {"not-a-file", words};
    default:
      return {"io-error", words};
  }
}

bool CheckPackageFile(const std::string& path, PackageError* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = HostError(errno);
    return false;
  }
  struct stat st;
  // After a successful open, failures only clear ok instead of returning, so the one close below
  // runs on every path.
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    *error = HostError(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *error = {"not-a-file", S_ISDIR(st.st_mode) ? "a folder, not a package file"
                                                : "not a regular file"};
    ok = false;
  }
  int read_errno = 0;
  // Reads exactly n bytes at an offset and retries on EINTR. It fails on an error or on reaching
  // the end of the file first, and only an error leaves its errno in read_errno, so the cases
  // below can tell an I/O failure from a short file.
  const ReadAt read = [fd, &read_errno](uint64_t at, void* out, size_t n) {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
      const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        read_errno = got < 0 ? errno : 0;
        return false;
      }
      p += got;
      at += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  };
  uint64_t length = 0;
  if (ok) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    switch (MeasureTrailer(size, read, &length)) {
      case TailKind::kTrailer:
        break;
      case TailKind::kNone: {
        // Finding no trailer because the tail could not be read is an I/O problem, not a verdict
        // on the contents.
        if (read_errno != 0) {
          *error = HostError(read_errno);
          ok = false;
          break;
        }
        // An executable without a trailer is most often a package that
        // lost its end.
        char magic[4] = {};
        // A file too short for four bytes counts as not executable; the ELF test needs four
        // matching bytes, the MZ test two.
        const bool executable =
            read(0, magic, sizeof magic) && (std::memcmp(magic,
                                                         "\x7F"
                                                         "ELF",
                                                         4) == 0 ||
                                             std::memcmp(magic, "MZ", 2) == 0);
        *error = {"not-a-package",
                  std::string("not a package (no trailer signature") +
                      (executable ? "; a program without a trailer, or a "
                                    "package cut short or damaged)"
                                  : ")")};
        ok = false;
        break;
      }
      // A read error while measuring is reported in its system words, under the same code.
      case TailKind::kDamaged:
        *error = {"damaged-trailer",
                  read_errno != 0
                      ? std::string(std::strerror(read_errno))
                      : "damaged package: the trailer's lengths reach "
                        "beyond the start of the file (cut short?)"};
        ok = false;
        break;
    }
  }
  ::close(fd);
  return ok;
}

// Gives the reader's results the codes CheckPackageFile uses where they mean the same, so a JSON
// consumer sees "not-a-package" or "damaged-trailer" whichever check found it; any other result is
// "unreadable".
PackageError ReaderError(int result) {
  switch (result) {
    case SFX_NO_DATA:
      return {"no-data", "the entry count is 0: " + DescribeResult(result)};
    case INVALID_SIG:
      return {"not-a-package", "not a package (no trailer signature): " +
                                   DescribeResult(result)};
    case SFX_READ_FAILED:
      return {"damaged-trailer",
              "damaged package: the trailer does not fit the file: " +
                  DescribeResult(result)};
    default:
      return {"unreadable",
              "the stub's reader fails: " + DescribeResult(result)};
  }
}

int ReportPackageError(const std::string& package, const PackageError& error,
                       bool json) {
  if (json) {
    std::printf(
        "{\"package\": %s, \"error\": {\"code\": %s, \"message\": "
        "%s}}\n",
        tools::JsonQuoteUtf8(package).c_str(),
        tools::JsonQuoteUtf8(error.code).c_str(),
        tools::JsonQuoteUtf8(error.message).c_str());
    // Flushed so the JSON line is out before Fail writes its text, which keeps the order when both
    // streams go to one place.
    std::fflush(stdout);
  }
  return Fail(kExitBad, package + ": " + error.message);
}

}  // namespace sfxpack
