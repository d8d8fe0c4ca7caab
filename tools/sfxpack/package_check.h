// Why a host file cannot be read as a package, in words that name the file
// and the cause, for the text and the JSON output alike.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_CHECK_H_
#define SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_CHECK_H_

#include <string>

namespace sfxpack {

struct PackageError {
  std::string code;     // stable: "not-found", "not-a-package", ...
  std::string message;  // the cause in words, without the file's name
};

// The code and words of a failed host call on a file (`err` is errno).
PackageError HostError(int err);

// Whether `path` is a readable regular file that ends in a package trailer
// whose lengths fit the file. False with `error` set otherwise.
bool CheckPackageFile(const std::string& path, PackageError* error);

// The error the stub's reader gave for a file that passed the check.
PackageError ReaderError(int result);

// Reports `error` about `package`: "sfxpack: PACKAGE: MESSAGE" on standard
// error and, with `json`, {"package": ..., "error": {"code", "message"}} on
// standard output. Returns the exit status for a bad package.
int ReportPackageError(const std::string& package, const PackageError& error,
                       bool json);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_PACKAGE_CHECK_H_
