// helpdoc: how help texts are taken apart, how text reaches roff, and the
// checks that stop the build when a help text and the command list part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpdoc/completion.h"
#include "helpdoc/help_text.h"
#include "helpdoc/man_page.h"
#include "helpdoc/tool_help.h"

namespace {

using helpdoc::Block;

// One line per block: its kind, then its lines or rows.
std::string Dump(const std::vector<Block>& blocks) {
  std::string out;
  for (const Block& b : blocks) {
    // Indexed by the kind's integer value, so the order of these four names has to follow the
    // order of helpdoc's block kinds.
    static const char* const kKinds[] = {"usage", "para", "table", "literal"};
    out += kKinds[static_cast<int>(b.kind)];
    for (const std::string& line : b.lines) out += " [" + line + "]";
    for (const helpdoc::Row& row : b.rows) {
      out += " {" + row.term + ":";
      for (const std::string& d : row.description) out += " [" + d + "]";
      out += "}";
    }
    out += "\n";
  }
  return out;
}

// One parser case: name only labels a failure, text is the help text fed to ParseHelp, and blocks
// is the Dump expected from it.
struct ParseCase {
  const char* name;
  const char* text;
  const char* blocks;
};

// Continuation lines of a usage lose the seven columns that "usage: " takes, so "t list" starts
// flush while the deeper line keeps its extra indent. In a table, a single space still splits term
// from description when the description starts at the column the other rows use. A term alone on
// its line takes the indented lines below it. Lines indented under a paragraph become literal,
// with the first line's indent removed from each.
TEST(HelpText, ParsesBlocks) {
  const ParseCase kCases[] = {
      {"usage continues on indented lines",
       "usage: t make -o OUT [--stub STUB]\n"
       "                     [--quiet] ENTRY...\n"
       "       t list PACKAGE\n",
       "usage [t make -o OUT [--stub STUB]] [              [--quiet] "
       "ENTRY...] [t list PACKAGE]\n"},
      {"a term one space short of the column",
       "  --json      one object;\n"
       "              more\n"
       "  -q, --quiet only the errors\n"
       "  -h, --help  show this help\n",
       "table {--json: [one object;] [more]} {-q, --quiet: [only the "
       "errors]} {-h, --help: [show this help]}\n"},
      {"a term alone on its line",
       "  --receipt DEVICEPATH\n"
       "              install a receipt at\n"
       "              DEVICEPATH\n"
       "  --no-digest store none\n",
       "table {--receipt DEVICEPATH: [install a receipt at] [DEVICEPATH]} "
       "{--no-digest: [store none]}\n"},
      {"a value with a space before the gap",
       "  --press BUTTON[@SECONDS] press BUTTON\n"
       "                           later\n"
       "  --key enter|escape@SECONDS  a key\n",
       "table {--press BUTTON[@SECONDS]: [press BUTTON] [later]} {--key "
       "enter|escape@SECONDS: [a key]}\n"},
      {"an unindented command table",
       "Commands run:\n"
       "\n"
       "init     makes a\n"
       "         device\n"
       "run      starts\n"
       "\n"
       "Run 'x --help'.\n",
       "para [Commands run:]\n"
       "table {init: [makes a] [device]} {run: [starts]}\n"
       "para [Run 'x --help'.]\n"},
      {"a paragraph that opens a table",
       "The outcome. Exit status:\n"
       "  0  installed, or\n"
       "     ended\n"
       "  2  wrong usage\n"
       "After it.\n",
       "para [The outcome. Exit status:]\n"
       "table {0: [installed, or] [ended]} {2: [wrong usage]}\n"
       "para [After it.]\n"},
      {"literal lines after a paragraph",
       "Build one:\n"
       "    t make -o a.exe 'x=\\A b\\c'\n"
       "        --quiet\n",
       "para [Build one:]\n"
       "literal [t make -o a.exe 'x=\\A b\\c'] [    --quiet]\n"},
  };
  // Each case is compared through Dump, so a wrong kind, a merged row or a dropped line all show
  // as a text difference.
  for (const ParseCase& c : kCases) {
    EXPECT_EQ(Dump(helpdoc::ParseHelp(c.text)), c.blocks) << c.name;
  }
}

struct RoffCase {
  const char* text;
  const char* roff;
};

// Every backslash becomes \e, a leading dot gets \&, and every quote becomes \(aq. Hyphens are
// escaped only in words that start with a dash, and only up to an '='; compare "x86-64" and
// "value-x". A name with a section number is set bold. Other non-ASCII characters become \[uXXXX],
// and a byte that is not UTF-8 becomes U+FFFD.
TEST(ManPage, EscapesRunningText) {
  const RoffCase kCases[] = {
      {"\\Program Files\\My App\\a.txt", "\\eProgram Files\\eMy App\\ea.txt"},
      {"HOSTDIR/=DEVICEDIR\\ for", "HOSTDIR/=DEVICEDIR\\e for"},
      {"\\\\server\\share", "\\e\\eserver\\eshare"},
      {".profile is read", "\\&.profile is read"},
      {"'quoted' at the start", "\\(aqquoted\\(aq at the start"},
      {"unless --allow-errors is", "unless \\%\\-\\-allow\\-errors is"},
      {"x86-64 and Windows-1252", "x86-64 and Windows-1252"},
      {"removed (-), - for output", "removed (\\%\\-), \\%\\- for output"},
      {"--option=value-x", "\\%\\-\\-option=value-x"},
      {"see md5sum(1).", "see \\fBmd5sum\\fR(1)."},
      {"caf\xc3\xa9 \xe2\x80\x94 ok", "caf\\[u00E9] \\[u2014] ok"},
      {"bad \xff byte", "bad \\[uFFFD] byte"},
  };
  for (const RoffCase& c : kCases) {
    EXPECT_EQ(helpdoc::RoffText(c.text), c.roff) << c.text;
  }
}

// Options and lowercase literal words are set bold and uppercase placeholders italic, while |, @,
// [, ], = and ... stay plain.
TEST(ManPage, MarksUpTermsAndSynopses) {
  const RoffCase kCases[] = {
      {"-o, --output OUT", "\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIOUT\\fR"},
      {"--key enter|escape@SECONDS",
       "\\fB\\-\\-key\\fR \\fBenter\\fR|\\fBescape\\fR@\\fISECONDS\\fR"},
      {"t run [OPTIONS] DEVICE-PATH...",
       "\\fBt\\fR \\fBrun\\fR [\\fIOPTIONS\\fR] \\fIDEVICE\\-PATH\\fR..."},
      {"--root=\\A'b", "\\fB\\-\\-root\\fR=\\e\\fIA\\fR\\(aq\\fBb\\fR"},
  };
  for (const RoffCase& c : kCases) {
    EXPECT_EQ(helpdoc::RoffMarkup(c.text), c.roff) << c.text;
  }
}

// Words come from a|b alternatives in the term or from a list in the description. A "default:"
// naming a file, or a root path, gives none, and an option without a value gives none either.
TEST(HelpText, FindsTheWordsAValueTakes) {
  struct Case {
    const char* term;
    const char* description;
    const char* words;
  };
  const Case kCases[] = {
      {"--key enter|escape@SECONDS", "a key", "enter escape"},
      {"--reboot restarts|returns", "what a restart does", "restarts returns"},
      {"--target TARGET",
       "the installed stub built for TARGET: device (the default), "
       "windows-x64 or windows-x86; it lies in ../lib",
       "device windows-x64 windows-x86"},
      {"--stub STUB", "the stub (default: sfxstub.exe beside sfxpack)", ""},
      {"--root TEXT", "the root path (default: \\).", ""},
      {"--json", "one object", ""},
  };
  for (const Case& c : kCases) {
    const auto option = helpdoc::ParseOptionTerm(c.term);
    ASSERT_TRUE(option) << c.term;
    std::string words;
    for (const std::string& w : helpdoc::ValueWords(*option, {c.description})) {
      words += (words.empty() ? "" : " ") + w;
    }
    EXPECT_EQ(words, c.words) << c.term;
  }
}

// Shared by the tests below: the top help lists make and cat, and kMake and kCat are their own
// helps.
const char kTop[] =
    "usage: t COMMAND\n"
    "       t make -o OUT\n"
    "\n"
    "Makes things. Run 't COMMAND --help' for more.\n"
    "Exit status: 0 made, 2 wrong usage.\n"
    "\n"
    "Commands:\n"
    "  make  make a package\n"
    "  cat   show an entry\n";
const char kMake[] =
    "usage: t make -o OUT [--stub STUB] ENTRY...\n"
    "\n"
    "  -o OUT       the package\n"
    "  --stub STUB  the stub\n"
    "  --quiet      no warnings\n";
const char kCat[] =
    "usage: t cat PACKAGE NAME [--quiet]\n"
    "\n"
    "  --quiet  no note\n";

// texts pairs with commands by position. Each help must begin with "usage: t <command>" as a whole
// word: "t category" does not count as "t cat". The top help's command table and the built
// commands must match both ways.
TEST(ToolHelp, RefusesTextsThatDisagreeWithTheCommandList) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::vector<std::string> texts;
    const char* error;  // empty: accepted
  };
  const Case kCases[] = {
      {"both listed", {"make", "cat"}, {kMake, kCat}, ""},
      {"a help without its usage",
       {"make", "cat"},
       {kMake, "Shows an entry.\n"},
       "t cat --help: does not begin with 'usage: t cat'"},
      {"another command's usage",
       {"make", "cat"},
       {kMake, "usage: t category X\n"},
       "t cat --help: does not begin with 'usage: t cat'"},
      {"a command the top help lacks",
       {"make", "cat", "diff"},
       {kMake, kCat, "usage: t diff A B\n"},
       "t --help: does not list the command diff"},
      {"a command the build lacks",
       {"make"},
       {kMake},
       "t --help: lists the command cat, which the build does not"},
  };
  for (const Case& c : kCases) {
    helpdoc::ToolHelp help;
    std::string error;
    const bool ok =
        helpdoc::MakeToolHelp("t", kTop, c.commands, c.texts, &help, &error);
    // ok has to be false exactly when an error is expected, and the message must match word for
    // word.
    EXPECT_EQ(ok, std::string(c.error).empty()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(ManPage, SortsTheTopHelpIntoSections) {
  helpdoc::ToolHelp help;
  std::string error, page;
  ASSERT_TRUE(helpdoc::MakeToolHelp("t", kTop, {"make", "cat"}, {kMake, kCat},
                                    &help, &error))
      << error;
  std::vector<helpdoc::Section> extra;
  // "## " lines are notes and never reach the page; "# " starts a section that joins the one made
  // from the help.
  ASSERT_TRUE(helpdoc::ParseSections(
      "## what t's help lacks\n# NAME\nmake things\n## not shown\n\n# EXIT "
      "STATUS\n130 when interrupted.\n\n"
      "# FILES\n  /usr/lib/t/\n          the stubs\n",
      &extra, &error))
      << error;
  ASSERT_TRUE(
      helpdoc::ManPage(help, extra, {"1.0", "2026-12-13"}, &page, &error))
      << error;
  // Returns a section from its .SH line up to the next one, or to the page's end for the last
  // section. It returns an empty string when the section is missing, so that case fails the
  // comparison instead of overrunning.
  auto section = [&page](const std::string& title) {
    const size_t at = page.find(".SH " + title + "\n");
    if (at == std::string::npos) return std::string();
    const size_t end = page.find("\n.SH ", at + 1);
    return page.substr(at, end == std::string::npos ? end : end - at);
  };
  EXPECT_EQ(section("NAME"), ".SH NAME\nt \\- make things");
  // The top usage's "t make" is the command's own and given once.
  EXPECT_EQ(section("SYNOPSIS"),
            ".SH SYNOPSIS\n.nf\n\\fBt\\fR \\fICOMMAND\\fR\n"
            "\\fBt\\fR \\fBmake\\fR \\fB\\-o\\fR \\fIOUT\\fR\n"
            "\\fBt\\fR \\fBmake\\fR \\fB\\-o\\fR \\fIOUT\\fR "
            "[\\fB\\-\\-stub\\fR \\fISTUB\\fR] \\fIENTRY\\fR...\n"
            "\\fBt\\fR \\fBcat\\fR \\fIPACKAGE\\fR \\fINAME\\fR "
            "[\\fB\\-\\-quiet\\fR]\n.fi");
  // The pointer to --help goes; the exit status moves to its section.
  EXPECT_EQ(section("DESCRIPTION"),
            ".SH DESCRIPTION\nMakes things.\n.PP\nCommands:\n.TP\n"
            "\\fBmake\\fR\nmake a package\n.TP\n\\fBcat\\fR\nshow an entry");
  // The top help's exit line and the extra section's text are joined with a paragraph break
  // between them.
  EXPECT_EQ(section("\"EXIT STATUS\""),
            ".SH \"EXIT STATUS\"\nExit status: 0 made, 2 wrong usage.\n.PP\n"
            "130 when interrupted.");
  // An indented line followed by deeper lines becomes a .TP item. As the last section it keeps the
  // page's final newline.
  EXPECT_EQ(section("\"FILES\""),
            ".SH \"FILES\"\n.TP\n\\fB/usr/lib/t/\\fR\nthe stubs\n");
  EXPECT_NE(page.find(".SS make\n"), std::string::npos);
  // A blank line in roff output prints as extra vertical space, so none may appear.
  EXPECT_EQ(page.find("\n\n"), std::string::npos) << "a blank line";
}

TEST(Completion, TakesArgumentsAndValuesFromTheHelp) {
  helpdoc::ToolHelp help;
  std::string error;
  ASSERT_TRUE(helpdoc::MakeToolHelp("t", kTop, {"make", "cat"}, {kMake, kCat},
                                    &help, &error));
  // commands[0] is make because commands follow the order given to MakeToolHelp.
  const auto make = helpdoc::CompleteCommand(help.commands[0], "t");
  EXPECT_EQ(make.options,
            (std::vector<std::string>{"-o", "--stub", "--quiet"}));
  EXPECT_EQ(make.values, (std::vector<std::pair<std::string, std::string>>{
                             {"-o", "file"}, {"--stub", "file"}}));
  // OUT and STUB are the options' values, not arguments.
  EXPECT_EQ(make.arguments, std::vector<std::string>{"file"});
  // ENTRY... ends in "...", so the last argument may repeat; cat's NAME does not.
  EXPECT_TRUE(make.last_repeats);
  const auto cat = helpdoc::CompleteCommand(help.commands[1], "t");
  EXPECT_EQ(cat.arguments, (std::vector<std::string>{"package", "entry"}));
  EXPECT_FALSE(cat.last_repeats);
}

}  // namespace
