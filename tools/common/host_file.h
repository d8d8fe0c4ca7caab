// Host files for the tools: whole-file reads and atomic replacement.
#ifndef SELFEXTRACT_TOOLS_COMMON_HOST_FILE_H_
#define SELFEXTRACT_TOOLS_COMMON_HOST_FILE_H_

#include <functional>
#include <string>

namespace tools {

// False with `error` ("PATH: reason") when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string* contents,
                   std::string* error);

// Writes `path` through a temporary file in the same folder, renamed over
// it only when `write` succeeded; otherwise nothing is left behind.
// `write` receives a descriptor open for writing. `make_temp`, when
// given, makes the temporary file at the path it is handed (which does
// not exist: it creates it exclusively, returning the descriptor, or -1
// with errno), so that the caller can register it for removal on an
// interrupt in the same step; `gone` is told once the file is renamed or
// removed.
bool WriteAtomically(
    const std::string& path, int mode,
    const std::function<bool(int fd, std::string* error)>& write,
    std::string* error,
    const std::function<int(const std::string& temp)>& make_temp = nullptr,
    const std::function<void()>& gone = nullptr);

// Writes all of `data`; false with `error` set on failure.
bool WriteAll(int fd, const char* data, size_t size, std::string* error);

}  // namespace tools

#endif  // SELFEXTRACT_TOOLS_COMMON_HOST_FILE_H_
