// Device path parsing, letter case and wildcard matching.
#include "device/path.h"

#include <gtest/gtest.h>

namespace device {
namespace {

// One row of the parse table: the input text, the wildcard policy, the expected status and, only
// when that status is kOk, the normalised text and whether the input ended in a separator.
struct ParseCase {
  std::u16string text;
  Wildcards wildcards;
  Status status;
  std::u16string normalised;
  // Compared with DevicePath::trailing_separator. It is true for the bare root "\\" too, and
  // "\\d\\*.txt\\\\" shows that two trailing separators still set just this one flag.
  bool trailing;
};

TEST(ParsePathTest, Table) {
  // One separator plus 258 letters makes 259 characters, the longest text the table expects to
  // parse; adding one letter in the last row gives kNameTooLong.
  const std::u16string long_path = u"\\" + std::u16string(258, u'a');  // 259
  // The rows expect these results. Forward slashes turn into "\\", and a missing leading separator
  // is added. Repeated separators collapse, "." drops out, and ".." climbs but stops at the root.
  // Trailing dots go from every component; trailing spaces and dots go from the last one, which
  // may vanish ("\\App\\. ." gives "\\App"). "\\*\\..\\x" fails even under kAllowInLast, because
  // the wildcard sits in a component that is not last, although ".." would remove it. An empty
  // text gives kPathNotFound.
  const ParseCase cases[] = {
      {u"\\a\\b.txt", Wildcards::kReject, Status::kOk, u"\\a\\b.txt", false},
      {u"/a/b.txt", Wildcards::kReject, Status::kOk, u"\\a\\b.txt", false},
      {u"a\\b", Wildcards::kReject, Status::kOk, u"\\a\\b", false},
      {u"\\a\\\\b\\", Wildcards::kReject, Status::kOk, u"\\a\\b", true},
      {u"\\a\\.\\b", Wildcards::kReject, Status::kOk, u"\\a\\b", false},
      {u"\\a\\..\\..\\..\\etc", Wildcards::kReject, Status::kOk, u"\\etc",
       false},
      {u"\\..", Wildcards::kReject, Status::kOk, u"\\", false},
      {u"\\", Wildcards::kReject, Status::kOk, u"\\", true},
      {u"", Wildcards::kReject, Status::kPathNotFound, u"\\", false},
      {u"\\a:b", Wildcards::kReject, Status::kInvalidName, u"\\", false},
      {u"\\a|b", Wildcards::kReject, Status::kInvalidName, u"\\", false},
      {u"\\a<b", Wildcards::kReject, Status::kInvalidName, u"\\", false},
      {u"\\a\"b", Wildcards::kReject, Status::kInvalidName, u"\\", false},
      {u"\\a\x01", Wildcards::kReject, Status::kInvalidName, u"\\", false},
      {u"\\*.txt", Wildcards::kReject, Status::kInvalidName, u"\\", false},
      {u"\\d\\*.txt", Wildcards::kAllowInLast, Status::kOk, u"\\d\\*.txt",
       false},
      {u"\\d?\\x", Wildcards::kAllowInLast, Status::kInvalidName, u"\\", false},
      {u"\\d\\*.txt\\\\", Wildcards::kAllowInLast, Status::kOk, u"\\d\\*.txt",
       true},
      {u"\\*\\..\\x", Wildcards::kAllowInLast, Status::kInvalidName, u"\\",
       false},
      {u"\\App\\dot.", Wildcards::kReject, Status::kOk, u"\\App\\dot", false},
      {u"\\App\\space ", Wildcards::kReject, Status::kOk, u"\\App\\space",
       false},
      {u"\\App\\mix. . \\", Wildcards::kReject, Status::kOk, u"\\App\\mix",
       true},
      {u"\\dir..\\f.", Wildcards::kReject, Status::kOk, u"\\dir\\f", false},
      // A space ends the dots' run of a name on the way.
      {u"\\dir. \\f", Wildcards::kReject, Status::kOk, u"\\dir. \\f", false},
      {u"\\a .b", Wildcards::kReject, Status::kOk, u"\\a .b", false},
      {u"\\.hidden", Wildcards::kReject, Status::kOk, u"\\.hidden", false},
      {u"\\App\\...", Wildcards::kReject, Status::kOk, u"\\App", false},
      {u"\\App\\. .", Wildcards::kReject, Status::kOk, u"\\App", false},
      {u"\\d\\*.", Wildcards::kAllowInLast, Status::kOk, u"\\d\\*.", false},
      {long_path, Wildcards::kReject, Status::kOk, long_path, false},
      {long_path + u"a", Wildcards::kReject, Status::kNameTooLong, u"\\",
       false},
  };
  // A fresh DevicePath for each row, so nothing one row writes can reach the next row's
  // comparison.
  for (const auto& c : cases) {
    DevicePath path;
    // Each UTF-16 unit is copied into a char, which is enough to label rows that are mostly ASCII.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ParsePath(c.text, c.wildcards, &path), c.status);
    // For a failing row only the status is checked; its normalised and trailing columns are never
    // compared.
    if (c.status != Status::kOk) continue;
    EXPECT_EQ(path.Text(), c.normalised);
    EXPECT_EQ(path.trailing_separator, c.trailing);
  }
}

// The pairs cross Latin-1, Latin Extended, Greek and Cyrillic. U+0178 pairs with U+00FF although
// they lie in different blocks. U+00D7 and U+00F7 are 0x20 apart, like A and a, yet must not
// match.
TEST(NameTest, CaseFoldingCoversLatinGreekCyrillic) {
  EXPECT_TRUE(EqualsIgnoreCase(u"Program Files", u"PROGRAM files"));
  EXPECT_TRUE(EqualsIgnoreCase(u"\u00C4rger", u"\u00E4RGER"));      // Ä ä
  EXPECT_TRUE(EqualsIgnoreCase(u"\u0152", u"\u0153"));              // Œ œ
  EXPECT_TRUE(EqualsIgnoreCase(u"\u0394", u"\u03B4"));              // Δ δ
  EXPECT_TRUE(EqualsIgnoreCase(u"\u0416\u0401", u"\u0436\u0451"));  // Ж Ё
  EXPECT_TRUE(EqualsIgnoreCase(u"\u0178", u"\u00FF"));              // Ÿ ÿ
  EXPECT_FALSE(EqualsIgnoreCase(u"\u0178", u"\u0179"));             // Ÿ Ź
  EXPECT_TRUE(EqualsIgnoreCase(u"\u0160\u017D", u"\u0161\u017E"));  // Š Ž
  EXPECT_FALSE(EqualsIgnoreCase(u"\u00D7", u"\u00F7"));  // × ÷ are no pair
  // A difference in length alone fails the comparison, even when one name is a prefix of the
  // other.
  EXPECT_FALSE(EqualsIgnoreCase(u"ab", u"abc"));
}

// "*" matches any name, even the empty one, and "*.*" matches "file", which has no dot. Letter
// case is ignored ("file.TXT" against "*.txt"). "?" takes exactly one character, so "ac" misses
// "a?c". "aXbX" misses "a*b*c" because nothing is left for the final c.
TEST(NameTest, WildcardMatching) {
  struct {
    std::u16string name, pattern;
    bool match;
  } cases[] = {
      {u"file.txt", u"*", true},
      {u"file", u"*.*", true},
      {u"file.TXT", u"*.txt", true},
      {u"file.txt", u"*.doc", false},
      {u"abc", u"a?c", true},
      {u"ac", u"a?c", false},
      {u"aXbXc", u"a*b*c", true},
      {u"aXbX", u"a*b*c", false},
      {u"", u"*", true},
      {u"abc", u"abc*", true},
  };
  // Both strings are narrowed to char only to name the row in a failure message.
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match)
        << std::string(c.name.begin(), c.name.end()) << " ~ "
        << std::string(c.pattern.begin(), c.pattern.end());
  }
}

}  // namespace
}  // namespace device
