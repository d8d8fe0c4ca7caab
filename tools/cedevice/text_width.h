// The columns a text takes on a terminal, without the host's locale: wide
// East Asian characters take two, combining marks and controls none.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_TEXT_WIDTH_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_TEXT_WIDTH_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace cedevice {

// Columns of one code point: 0, 1 or 2.
int CharWidth(char32_t c);
// Columns of UTF-8 text; a malformed byte counts as one (it shows as one
// replacement character).
size_t TextWidth(std::string_view utf8);
// `utf8` cut to at most `width` columns; a text that does not fit ends
// in "…" within those columns. Padded with `fill` to exactly `width`.
std::string FitWidth(std::string_view utf8, size_t width, char fill = ' ');

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_TEXT_WIDTH_H_
