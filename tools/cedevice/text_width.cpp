// Display width from a small table of the wide and zero-width ranges.
#include "cedevice/text_width.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace cedevice {

namespace {

// Ranges are inclusive at both ends, and each table below is sorted by `first` with no two ranges
// overlapping, which the binary search in InTable depends on.
struct Range {
  char32_t first, last;
};

// Combining marks and other characters that take no column of their own.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7},   {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC},   {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},   {0x093A, 0x093A},
    {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D},   {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E},   {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A},   {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},
    {0x23E9, 0x23EC},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// upper_bound finds the first range starting above `c`, so the range before it is the only one
// that can hold `c`. For example, with c = 0x0301 that range is {0x0300, 0x036F} and 0x0301 <=
// 0x036F gives true; with c = 0x0400 the same range is found, but 0x0400 > 0x036F gives false.
template <size_t N>
bool InTable(const Range (&table)[N], char32_t c) {
  const Range* it = std::upper_bound(
      std::begin(table), std::end(table), c,
      [](char32_t value, const Range& r) { return value < r.first; });
  return it != std::begin(table) && c <= std::prev(it)->last;
}

// One code point of `text` at `*at`, moving past it; a malformed byte is
// U+FFFD and one byte long.
char32_t Next(std::string_view text, size_t* at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The lead byte sets the sequence length. For example, "é" is C3 A9: C3 >> 5 is 6, so the length
  // is 2.
  const unsigned char lead = b(*at);
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  // A continuation byte (0x80..0xBF) or a byte from 0xF8 up yields length 0. Either that or a
  // sequence cut off at the end of the text costs one byte.
  if (length == 0 || *at + length > text.size()) {
    ++*at;
    return 0xFFFD;
  }
  // The mask keeps the lead's payload bits: 0x7F >> 2 is 0x1F. For C3 A9 that gives 3, then (3 <<
  // 6) | 0x29 = 0xE9.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    // Only the lead is consumed, so the byte that broke the sequence is read again as a new lead.
    if ((b(*at + i) & 0xC0) != 0x80) {
      ++*at;
      return 0xFFFD;
    }
    c = (c << 6) | (b(*at + i) & 0x3F);
  }
  *at += length;
  return c;
}

}  // namespace

int CharWidth(char32_t c) {
  // C0 controls, DEL and the C1 controls take no column.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  // The zero-width table is checked first, so 0x302A..0x302D and 0x3099..0x309A give 0 even though
  // they lie inside wide ranges.
  if (InTable(kZeroWidth, c)) return 0;
  if (InTable(kWide, c)) return 2;
  return 1;
}

size_t TextWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t at = 0; at < utf8.size();) width += CharWidth(Next(utf8, &at));
  return width;
}

std::string FitWidth(std::string_view utf8, size_t width, char fill) {
  if (TextWidth(utf8) <= width) {
    return std::string(utf8) + std::string(width - TextWidth(utf8), fill);
  }
  // When the text does not fit, a zero width gives an empty string. This also keeps `width - 1`
  // below from wrapping around.
  if (width == 0) return "";
  // Room for the ellipsis, which takes one column.
  std::string out;
  size_t used = 0;
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    const int w = CharWidth(Next(utf8, &at));
    // Characters are kept while they fit in width - 1 columns. For example, "漢字abc" at width 4
    // keeps 漢 (2 columns); 字 would make 4 > 3, so the loop stops, the ellipsis brings `used` to 3,
    // and one fill pads the result.
    if (used + static_cast<size_t>(w) > width - 1) break;
    out.append(utf8.substr(start, at - start));
    used += static_cast<size_t>(w);
  }
  out += "\u2026";
  ++used;
  return out + std::string(width - used, fill);
}

}  // namespace cedevice
