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
// `write` receives a descriptor open for writing. `track`, when given, is
// told the temporary file's path once it exists, and "" once it is gone
// (renamed or removed), so that an interrupt can remove it.
bool WriteAtomically(
    const std::string& path, int mode,
    const std::function<bool(int fd, std::string* error)>& write,
    std::string* error,
    const std::function<void(const std::string& temp)>& track = nullptr);

// Writes all of `data`; false with `error` set on failure.
bool WriteAll(int fd, const char* data, size_t size, std::string* error);

}  // namespace tools

#endif  // SELFEXTRACT_TOOLS_COMMON_HOST_FILE_H_
