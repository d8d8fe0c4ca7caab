// UTF-8, UTF-16 and Windows-1252 conversions.
#include "device/utf.h"

#include <gtest/gtest.h>

namespace device {
namespace {

// The sample needs one-, two-, three- and four-byte UTF-8 forms. Its last code point lies above
// U+FFFF, so the UTF-16 side holds a surrogate pair and the round trip covers pairs.
TEST(UtfTest, Utf8RoundTripAndRejects) {
  const std::u16string text = u"a\u00E9\u20AC\U0001F600";
  auto utf8 = Utf16ToUtf8(text);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(*Utf8ToUtf16(*utf8), text);
  // Each sequence must be refused outright rather than repaired.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "\x80"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad)) << bad;
  }
  // A lone high surrogate makes the strict conversion fail. The lossy one writes U+FFFD instead,
  // as its three UTF-8 bytes.
  EXPECT_FALSE(Utf16ToUtf8(std::u16string(1, u'\xD800')));
  EXPECT_EQ(Utf16ToUtf8Lossy(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(UtfTest, Cp1252) {
  EXPECT_EQ(Cp1252ToUtf16(0x41), u'A');
  EXPECT_EQ(Cp1252ToUtf16(0x80), u'\u20AC');
  EXPECT_EQ(Cp1252ToUtf16(0x9F), u'\u0178');
  EXPECT_EQ(Cp1252ToUtf16(0x81), u'\u0081');  // undefined: passes through
  EXPECT_EQ(Cp1252ToUtf16(0xE9), u'\u00E9');
  // Every byte survives the way back.
  for (int b = 1; b < 256; ++b) {
    const std::u16string one(1, Cp1252ToUtf16(static_cast<unsigned char>(b)));
    auto back = Utf16ToCp1252(one);
    ASSERT_TRUE(back) << b;
    EXPECT_EQ(static_cast<unsigned char>((*back)[0]), b);
  }
  // U+0416 has no byte in the code page, so the conversion reports failure.
  EXPECT_FALSE(Utf16ToCp1252(u"\u0416"));  // Cyrillic: not in the code page
}

}  // namespace
}  // namespace device
