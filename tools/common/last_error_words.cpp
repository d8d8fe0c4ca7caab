// Last-error words by the platform's own constants.
#include "common/last_error_words.h"

#include <windows.h>

#include <cctype>

namespace tools {

namespace {

// The words for `code`, or none.
const char* WordsOf(uint32_t code) {
  struct Known {
    DWORD code;
    const char* words;
  };
  static const Known kKnown[] = {
      {ERROR_SUCCESS, "no error"},
      {ERROR_FILE_NOT_FOUND, "file not found"},
      {ERROR_PATH_NOT_FOUND, "path not found"},
      {ERROR_ACCESS_DENIED, "access denied"},
      {ERROR_INVALID_HANDLE, "invalid handle"},
      {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
      {ERROR_WRITE_FAULT, "write fault"},
      {ERROR_READ_FAULT, "read fault"},
      {ERROR_SHARING_VIOLATION, "sharing violation: the file is in use"},
      {ERROR_FILE_EXISTS, "the file exists"},
      {ERROR_INVALID_PARAMETER, "invalid parameter"},
      {ERROR_DISK_FULL, "disk full"},
      {ERROR_INVALID_NAME, "invalid name"},
      {ERROR_DIR_NOT_EMPTY, "directory not empty"},
      {ERROR_ALREADY_EXISTS, "already exists"},
      {ERROR_FILENAME_EXCED_RANGE, "file name too long"},
      {ERROR_DIRECTORY, "not a directory"},
  };
  // A linear scan of the table; an unlisted code yields null.
  for (const Known& k : kKnown) {
    if (k.code == code) return k.words;
  }
  return nullptr;
}

}  // namespace

std::string DescribeLastError(uint32_t code) {
  const char* words = WordsOf(code);
  return std::to_string(code) + (words ? std::string(" (") + words + ")" : "");
}

std::string WithLastErrorWords(const std::string& text) {
  static const std::string kLabel = "Last Error: ";
  std::string out;
  size_t from = 0;
  // Each search resumes after the digits of the previous match.
  for (size_t at; (at = text.find(kLabel, from)) != std::string::npos;) {
    size_t end = at + kLabel.size();
    while (end < text.size() &&
           std::isdigit(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    // The copy runs to the end of the digits, so the words go right after the number.
    out += text.substr(from, end - from);
    const std::string digits =
        text.substr(at + kLabel.size(), end - at - kLabel.size());
    // Ten digits at most: a DWORD, and nothing that overflows.
    if (!digits.empty() && digits.size() <= 10) {
      // Only digits reach stoull and there are at most ten, so it cannot throw. A ten-digit value
      // above 0xFFFFFFFF gets no words.
      const unsigned long long code = std::stoull(digits);
      const char* words = code <= 0xFFFFFFFFull
                              ? WordsOf(static_cast<uint32_t>(code))
                              : nullptr;
      // A label with no digits, or with an unlisted code, is copied unchanged.
      if (words) out += std::string(" (") + words + ")";
    }
    from = end;
  }
  // The text after the last label is appended as it stands.
  return out + text.substr(from);
}

}  // namespace tools
