// SplitList and TrimString.
#include <gtest/gtest.h>

#include "sfx_archive.h"

namespace {

// Spaces, tabs and newlines are trimmed from both ends, but a carriage return is not: "abc\r\n"
// keeps its "\r", and a leading "\r" blocks any trimming at the front.
TEST(TrimStringTest, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"  \tabc \t\n", "abc"},
      {"a b", "a b"},
      {"abc\r\n", "abc\r"},
      {"\rabc", "\rabc"},
      {"\nabc", "\nabc"},
      {" \t \n", ""},
      {"", ""},
      {"x\n\n \t", "x"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    TrimString(s);
    EXPECT_EQ(s, out) << "[" << in << "]";
  }
}

// SplitList appends to `items` instead of replacing them, so "kept" must stay first. Pieces that
// are empty after trimming are dropped, and duplicates are kept.
TEST(SplitListTest, Table) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"\\a|\\b", {"\\a", "\\b"}},
      {"\\a|\\b|", {"\\a", "\\b"}},
      {" \\a dir \t|\\b\n", {"\\a dir", "\\b"}},
      {"|| \t|\n|", {}},
      {"", {}},
      {"\\a|\\a", {"\\a", "\\a"}},
      {"\\a\r\n|\\b", {"\\a\r", "\\b"}},
  };
  for (const auto& [in, out] : cases) {
    std::vector<std::string> items{"kept"};
    SplitList(in, "|", items);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), out.begin(), out.end());
    EXPECT_EQ(items, expected) << "[" << in << "]";
  }
  // Each character of the delimiter string separates pieces on its own.
  std::vector<std::string> items;
  SplitList("a;b,c", ";,", items);
  EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
