// The countdown seconds of sweeper's command line.
#include <gtest/gtest.h>

#include "sweeper_app.h"

namespace {

TEST(ParseSecondsTest, Table) {
  // Leading blanks and one sign are taken, digits stop at the first other character, and values
  // beyond the int range are held at its ends.
  const std::pair<const char16_t*, int> cases[] = {
      {u"10", 10},
      {u"0", 0},
      {u"", 0},
      {u"abc", 0},
      {u"-3", -3},
      {u"+4", 4},
      {u" \t7x", 7},
      {u"12|5", 12},
      {u"- 3", 0},
      {u"2147483647", 2147483647},
      {u"2147483648", 2147483647},  // held at the end
      {u"99999999999999999999", 2147483647},
      {u"-2147483648", -2147483647 - 1},
      {u"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, seconds] : cases) {
    // The failure message narrows the text one unit at a time, which is enough for these ASCII
    // cases.
    EXPECT_EQ(ParseSeconds(CString(text)), seconds)
        << std::string(text, text + std::char_traits<char16_t>::length(text));
  }
}

}  // namespace
