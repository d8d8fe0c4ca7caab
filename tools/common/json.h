// JSON string literals for the tools' machine-readable output.
#ifndef SELFEXTRACT_TOOLS_COMMON_JSON_H_
#define SELFEXTRACT_TOOLS_COMMON_JSON_H_

#include <string>
#include <string_view>

namespace tools {

// A quoted JSON string of UTF-16 text; an unpaired surrogate is written as
// its \u escape, so nothing of the text is lost.
std::string JsonQuote(std::u16string_view text);
// The same for UTF-8 text; malformed bytes become U+FFFD.
std::string JsonQuoteUtf8(std::string_view text);

}  // namespace tools

#endif  // SELFEXTRACT_TOOLS_COMMON_JSON_H_
