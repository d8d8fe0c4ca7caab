// JSON string quoting.
#include "common/json.h"

#include <cstdio>

#include "device/utf.h"

namespace tools {

std::string JsonQuote(std::u16string_view text) {
  std::string out = "\"";
  auto escape = [&out](unsigned unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    out += buffer;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"') {
      out += "\\\"";
    } else if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c < 0x20) {
      escape(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
               text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // A valid high/low pair is converted together into one four-byte UTF-8 sequence, and both
      // units are consumed.
      out += *device::Utf16ToUtf8(text.substr(i, 2));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      escape(c);
    } else {
      out += *device::Utf16ToUtf8(text.substr(i, 1));
    }
  }
  out += '"';
  return out;
}

std::string JsonQuoteUtf8(std::string_view text) {
  if (auto utf16 = device::Utf8ToUtf16(text)) return JsonQuote(*utf16);
  std::u16string lossy;
  // The whole text falls back once any byte is malformed. ASCII bytes stay and every other byte
  // becomes U+FFFD, so a valid "é" (C3 A9) in such text turns into two U+FFFD.
  for (unsigned char c : text) lossy += c < 0x80 ? char16_t{c} : u'\uFFFD';
  return JsonQuote(lossy);
}

}  // namespace tools
