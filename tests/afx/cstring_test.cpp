// CString: what the programs use of it.
#include "afx/cstring.h"

#include <gtest/gtest.h>

namespace {

// Converts to std::u16string so that EXPECT_EQ can compare the value and print it on failure.
std::u16string S(const CString& s) { return s.GetString(); }

TEST(CStringTest, ConstructionAndComparison) {
  EXPECT_TRUE(CString().IsEmpty());
  // A null pointer gives an empty string.
  EXPECT_TRUE(CString(static_cast<LPCWSTR>(nullptr)).IsEmpty());
  EXPECT_EQ(S(CString(TEXT("abcdef"), 3)), u"abc");
  EXPECT_EQ(S(CString(TEXT('0'), 4)), u"0000");
  EXPECT_EQ(CString(TEXT("abc")).GetLength(), 3);
  EXPECT_TRUE(CString(TEXT("abc")) == TEXT("abc"));
  EXPECT_FALSE(CString(TEXT("abc")) == TEXT("ABC"));  // case counts
  EXPECT_FALSE(CString(TEXT("abc")) == TEXT("abcd"));
  // Compare returns exactly -1 or 1, not just any negative or positive value.
  EXPECT_EQ(CString(TEXT("a")).Compare(TEXT("b")), -1);
  EXPECT_EQ(CString(TEXT("b")).Compare(TEXT("a")), 1);
  EXPECT_EQ(CString(TEXT("")).Compare(TEXT("")), 0);
}

TEST(CStringTest, FindAndCut) {
  const CString path(TEXT("\\Program Files\\App\\a.exe"));
  EXPECT_EQ(path.Find(TEXT('\\')), 0);
  // Searching from index 1 skips the leading backslash; "\Program Files" is 14 characters, so the
  // next one is at 14.
  EXPECT_EQ(path.Find(TEXT('\\'), 1), 14);
  EXPECT_EQ(path.Find(TEXT("App")), 15);
  EXPECT_EQ(path.Find(TEXT("app")), -1);
  // A start beyond the end finds nothing.
  EXPECT_EQ(path.Find(TEXT('x'), 99), -1);
  EXPECT_EQ(path.ReverseFind(TEXT('\\')), 18);
  EXPECT_EQ(path.ReverseFind(TEXT('|')), -1);
  EXPECT_EQ(S(path.Mid(19)), u"a.exe");
  EXPECT_EQ(S(path.Mid(1, 7)), u"Program");
  EXPECT_EQ(S(path.Mid(99)), u"");
  // A negative start is taken as 0.
  EXPECT_EQ(S(path.Mid(-5, 2)), u"\\P");
  // A count past the end is cut at the end: from 20 only ".exe" is left.
  EXPECT_EQ(S(path.Mid(20, 99)), u".exe");
  EXPECT_EQ(S(path.Left(3)), u"\\Pr");
  // A negative count gives an empty string.
  EXPECT_EQ(S(path.Left(-1)), u"");
  EXPECT_EQ(S(path.Right(3)), u"exe");
  EXPECT_EQ(S(path.Right(99)), S(path));
}

TEST(CStringTest, MakeLowerAndConcatenation) {
  CString s(TEXT("SETUP.EXE"));
  // MakeLower changes s itself and returns it, so the concatenation below sees the lowercase name.
  EXPECT_EQ(S(s.MakeLower()), u"setup.exe");
  CString t = TEXT("\\") + s + TEXT("|") + CString(TEXT("10"));
  t += TEXT('!');
  EXPECT_EQ(S(t), u"\\setup.exe|10!");
}

TEST(CStringTest, Format) {
  CString s;
  s.Format(TEXT("\nReboot in %d seconds..."), 10);
  EXPECT_EQ(S(s), u"\nReboot in 10 seconds...");
  // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int.
  s.Format(TEXT("%d|%d|%d"), 0, -1, -2147483647 - 1);
  EXPECT_EQ(S(s), u"0|-1|-2147483648");
  // The leading 0 is literal text, not a flag.
  s.Format(TEXT("0%x|%x|%X|%u"), 0xA, 0xFFu, 0xABu, 4294967295u);
  EXPECT_EQ(S(s), u"0a|ff|AB|4294967295");
  // %s takes a wide string here, and %% gives a single %.
  s.Format(TEXT("%s: %s%%"), TEXT("Result"), TEXT("\u00E9"));
  EXPECT_EQ(S(s), u"Result: \u00E9%");
  s.Format(TEXT("[%5d|%-4d|%05d|%3s|%c]"), 42, 7, -42, TEXT("ab"), TEXT('z'));
  // Zero padding puts the sign first, so -42 in a width of 5 becomes "-0042".
  EXPECT_EQ(S(s), u"[   42|7   |-0042| ab|z]");
}

}  // namespace
