// Words for the platform's last-error numbers that the stub's messages
// carry ("Last Error: 3"), shared by the host tools that report them.
#ifndef SELFEXTRACT_TOOLS_COMMON_LAST_ERROR_WORDS_H_
#define SELFEXTRACT_TOOLS_COMMON_LAST_ERROR_WORDS_H_

#include <cstdint>
#include <string>

namespace tools {

// "2 (file not found)"; an unknown number alone.
std::string DescribeLastError(uint32_t code);

// `text` with each "Last Error: N" followed by N's words, as in
// "Last Error: 3 (path not found)".
std::string WithLastErrorWords(const std::string& text);

}  // namespace tools

#endif  // SELFEXTRACT_TOOLS_COMMON_LAST_ERROR_WORDS_H_
