// The terminal's drawing of device windows: columns by display width, an
// ellipsis where a text is cut, and texts laid out as the static control
// lays them out.
#include <gtest/gtest.h>

#include "cedevice/screen.h"
#include "cedevice/text_width.h"

namespace {

using cedevice::FitWidth;
using cedevice::TextWidth;

TEST(TextWidthTest, ColumnsOfTexts) {
  struct {
    const char* text;
    size_t width;
  } cases[] = {
      {"", 0},
      {"Reboot now", 10},
      {"Caf\xC3\xA9", 4},               // precomposed é
      {"Cafe\xCC\x81", 4},              // e + combining acute
      {"\xE6\x97\xA5\xE6\x9C\xAC", 4},  // two CJK ideographs
      {"\xED\x95\x9C", 2},              // a Hangul syllable
      {"\xEF\xBC\xA1", 2},              // fullwidth A
      {"\xEF\xBD\xB1", 1},              // halfwidth katakana
      {"a\xE2\x80\x8B"
       "b",
       2},                      // zero-width space
      {"\xF0\x9F\x98\x80", 2},  // an emoji
      {"\xF0\xA0\x80\x80", 2},  // a CJK extension B character
      {"\xFF"
       "a",
       2},  // a stray byte shows as one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextWidth(c.text), c.width) << c.text;
  }
}

TEST(TextWidthTest, FitCutsWithAnEllipsisAndNeverSplitsAWideCharacter) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string ri = "\xE6\x97\xA5";  // two columns
  struct {
    std::string text;
    size_t width;
    std::string fitted;
  } cases[] = {
      {"abc", 5, "abc  "},
      {"abcde", 5, "abcde"},
      {"abcdef", 5, "abcd" + ellipsis},
      {ri + ri + ri, 6, ri + ri + ri},
      {ri + ri + ri, 5, ri + ri + ellipsis},
      // No room for half a wide character: a space fills the column.
      {ri + ri + ri, 4, ri + ellipsis + " "},
      {"e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81",
       3,
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"},
      {"abcdef", 1, ellipsis},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string fitted = FitWidth(c.text, c.width);
    EXPECT_EQ(fitted, c.fitted) << c.text << " in " << c.width;
    EXPECT_EQ(TextWidth(fitted), c.width) << c.text;
  }
}

TEST(RenderWindowTest, EveryLineIsAsWideAsTheScreen) {
  const std::string cjk = "\xE5\xAE\x89\xE8\xA3\x85\xE4\xB8\xAD";  // 6 columns
  cedevice::ShownWindow w;
  w.kind = "msgbox";
  w.title = "Result " + cjk;
  w.controls = {
      {1, false, cjk + " " + cjk + " " + cjk + " " + cjk + " " + cjk + " end"},
      {2, false, "\nReboot in 10 seconds..."},
      {3, false, "tab\there\r\nnext"},
      {1, true, "OK"},
  };
  const auto box = cedevice::RenderWindow(w);
  for (const std::string& line : box) {
    EXPECT_EQ(TextWidth(line), cedevice::kScreenWidth) << line;
  }
  ASSERT_EQ(box.size(), 8u);
  EXPECT_NE(box[0].find("Result " + cjk), std::string::npos) << box[0];
  // The long text is cut where it no longer fits, and says so.
  EXPECT_NE(box[1].find("\xE2\x80\xA6 |"), std::string::npos) << box[1];
  // A leading line feed leaves the first line empty, as the control does.
  EXPECT_EQ(box[2], "| " + std::string(cedevice::kScreenWidth - 4, ' ') + " |");
  EXPECT_EQ(box[3].rfind("| Reboot in 10 seconds...", 0), 0u);
  EXPECT_EQ(box[4].rfind("| tab here ", 0), 0u);
  EXPECT_EQ(box[5].rfind("| next ", 0), 0u);
  EXPECT_EQ(box[6].rfind("| [1: OK] ", 0), 0u);
}

TEST(ScreenTest, PlainTextHasNoCursorMovementAndComesWithEachNewSet) {
  cedevice::ShownWindow a, b;
  a.kind = b.kind = "dialog";
  a.title = "first";
  b.title = "second";
  const std::vector<const cedevice::ShownWindow*> one = {&a}, two = {&a, &b};
  struct Case {
    const char* name;
    bool plain;
    bool cursor_moves;
    size_t firsts;  // boxes of "first" printed in all
  };
  const Case cases[] = {
      // Redrawn in place: back up, clear, draw all again each time.
      {"terminal", false, true, 3},
      // Printed below only when the set of windows changes.
      {"plain", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cedevice::Screen screen(true, c.plain);
    testing::internal::CaptureStdout();
    screen.Draw(one);
    screen.Draw(one);
    screen.Draw(two);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find('\033') != std::string::npos, c.cursor_moves) << out;
    size_t firsts = 0;
    for (size_t at = out.find("first"); at != std::string::npos;
         at = out.find("first", at + 1)) {
      ++firsts;
    }
    EXPECT_EQ(firsts, c.firsts) << out;
    EXPECT_NE(out.find("second"), std::string::npos) << out;
  }
}

}  // namespace
