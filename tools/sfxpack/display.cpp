// Conversions for display.
#include "sfxpack/display.h"

#include "device/utf.h"

namespace sfxpack {

// Each byte is taken as unsigned char and converted on its own, so bytes from 0x80 up are passed
// as positive values.
std::u16string FromCp1252(std::string_view item) {
  std::u16string text;
  for (unsigned char c : item) text += device::Cp1252ToUtf16(c);
  return text;
}

std::string Show(std::u16string_view text) {
  return device::Utf16ToUtf8Lossy(text);
}

}  // namespace sfxpack
