// Conversions between UTF-16 (the device's text) and UTF-8 (host names and
// terminals), and the device's ANSI code page, Windows-1252.
#ifndef SELFEXTRACT_DEVICE_UTF_H_
#define SELFEXTRACT_DEVICE_UTF_H_

#include <optional>
#include <string>
#include <string_view>

namespace device {

// Fails on an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
// Fails on malformed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// Like Utf16ToUtf8 but writes an unpaired surrogate as U+FFFD: for display.
std::string Utf16ToUtf8Lossy(std::u16string_view text);

// Windows-1252; the five bytes it leaves undefined map to the C1 control
// characters of the same value, as the platform's converter does.
char16_t Cp1252ToUtf16(unsigned char byte);
// Fails for a character the code page cannot hold.
std::optional<std::string> Utf16ToCp1252(std::u16string_view text);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_UTF_H_
