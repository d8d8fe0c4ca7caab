// The runner protocol's lines: each event in both directions as it travels,
// with every escape, back to the same event; and lines that are no event.
#include "device/runner_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace device::protocol;

// A program event with its device time, and the exact tab-separated line it must encode to and
// decode back from.
struct ProgramRow {
  const char* name;
  TimedEvent event;
  std::string line;
};

// Built once with new and never freed, so the timed and untimed tests share one vector and no
// static destructor runs at exit.
const std::vector<ProgramRow>& ProgramRows() {
  // A line holds the event name, the device time, then the fields. A backslash is doubled, and
  // tab, CR and LF travel as \t, \r and \n. A show writes "dialog" or "msgbox", then each control
  // as id, "static" or "button" from its bool, and its text. With no controls the line ends after
  // the empty title. In the last row, a literal backslash before t is written as two backslashes,
  // so the decoder must read the doubled backslash first and not see a tab.
  static const auto* rows = new std::vector<ProgramRow>{
      {"hello",
       {7, Hello{42, "\\Temp\\setup.exe", "/q \"a b\""}},
       "hello\t7\t42\t\\\\Temp\\\\setup.exe\t/q \"a b\""},
      {"hello with an empty command line",
       {0, Hello{1, "\\a.exe", ""}},
       "hello\t0\t1\t\\\\a.exe\t"},
      {"spawned", {12, Spawned{4321}}, "spawned\t12\t4321"},
      {"show of a dialog",
       {100, Show{140230,
                  TopLevelKind::kDialog,
                  101,
                  "Setup",
                  {{1000, false, "Line one\r\nLine two"},
                   {1, true, "OK"},
                   {2, true, "Cancel"}}}},
       "show\t100\t140230\tdialog\t101\tSetup\t1000\tstatic\tLine "
       "one\\r\\nLine two\t1\tbutton\tOK\t2\tbutton\tCancel"},
      {"show of a message box without controls",
       {5, Show{9, TopLevelKind::kMessageBox, 0, "", {}}},
       "show\t5\t9\tmsgbox\t0\t"},
      {"text with a tab",
       {8, Text{9, "Setup", 1000, "a\tb"}},
       "text\t8\t9\tSetup\t1000\ta\\tb"},
      {"msgbox",
       {9, MsgBox{77, "Result", "Checksum error!\nLast Error: 0"}},
       "msgbox\t9\t77\tResult\tChecksum error!\\nLast Error: 0"},
      {"close", {10, Close{77, "Result"}}, "close\t10\t77\tResult"},
      {"reboot", {11, Reboot{}}, "reboot\t11"},
      {"power-cut",
       {12, PowerCut{7, "delete", "\\Temp\\a"}},
       "power-cut\t12\t7\tdelete\t\\\\Temp\\\\a"},
      {"exit", {13, Exit{3}}, "exit\t13\t3"},
      {"exit with a negative code", {14, Exit{-1}}, "exit\t14\t-1"},
      {"a backslash before an escape's letter",
       {1, Close{2, "\\t is not a tab"}},
       "close\t1\t2\t\\\\t is not a tab"},
  };
  return *rows;
}

// Each row is checked both ways: encoding must give the line byte for byte, and decoding the line
// must give back an equal TimedEvent, time included.
TEST(RunnerProtocolTest, ProgramEventsTravelAsTheirLines) {
  for (const ProgramRow& row : ProgramRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodeTimed(row.event), row.line);
    EXPECT_EQ(DecodeTimed(row.line), row.event);
  }
}

// The Wine watch's records: the same lines without the time.
TEST(RunnerProtocolTest, UntimedLinesLeaveOutTheTime) {
  for (const ProgramRow& row : ProgramRows()) {
    SCOPED_TRACE(row.name);
    // The time is removed by erasing from the first tab up to, but not including, the second:
    // "exit\t13\t3" becomes "exit\t3". With no second tab, as in "reboot\t11", everything from the
    // first tab goes, leaving "reboot".
    std::string line = row.line;
    const size_t first = line.find('\t');
    const size_t second = line.find('\t', first + 1);
    line.erase(first, second == std::string::npos ? std::string::npos
                                                  : second - first);
    // The untimed encoder takes the bare ProgramEvent, not the TimedEvent around it.
    EXPECT_EQ(EncodeUntimed(row.event.event), line);
    EXPECT_EQ(DecodeUntimed(line), row.event.event);
  }
}

// Events going to the program carry no device time, so their lines hold only the name and the
// fields, e.g. window then control for press.
struct RunnerRow {
  const char* name;
  RunnerEvent event;
  std::string line;
};

TEST(RunnerProtocolTest, RunnerEventsTravelAsTheirLines) {
  const RunnerRow rows[] = {
      {"press", Press{140230, 2}, "press\t140230\t2"},
      {"key enter", Key{5, KeyName::kEnter}, "key\t5\tenter"},
      {"key escape", Key{5, KeyName::kEscape}, "key\t5\tescape"},
      {"restart-returned", RestartReturned{}, "restart-returned"},
  };
  for (const RunnerRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodeRunnerEvent(row.event), row.line);
    EXPECT_EQ(DecodeRunnerEvent(row.line), row.event);
  }
}

// Escapes that no encoder writes still read as the older decoder read them.
TEST(RunnerProtocolTest, OtherEscapesStandForThemselves) {
  // The decoder is lenient here. A backslash before a letter that is no escape gives that letter
  // ("a\\qb" reads as "aqb"). A backslash with nothing after it is kept.
  const struct {
    const char* name;
    std::string line;
    std::string title;
  } rows[] = {
      {"an escaped letter", "close\t1\t2\ta\\qb", "aqb"},
      {"a backslash that ends the line", "close\t1\t2\tab\\", "ab\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto decoded = DecodeTimed(row.line);
    ASSERT_TRUE(decoded);
    // Only the decoded event is compared, not the time of 1 that the line carries.
    EXPECT_EQ(decoded->event, ProgramEvent(Close{2, row.title}));
  }
}

// Each line must decode to nullopt, not to a partial event. Field counts are exact in both
// directions. A show's controls come in triples, so a control with two of its three fields fails.
TEST(RunnerProtocolTest, LinesThatAreNoEventDecodeToNothing) {
  const struct {
    const char* name;
    std::string line;
  } rows[] = {
      {"empty", ""},
      {"no time", "reboot"},
      {"a time that is no number", "reboot\tsoon"},
      {"unknown event", "dance\t1"},
      {"a field too few", "close\t1\t2"},
      {"a field too many", "exit\t1\t0\t0"},
      {"a control cut short", "show\t1\t2\tdialog\t0\tT\t1\tbutton"},
      {"an unknown window kind", "show\t1\t2\tpopup\t0\tT"},
      {"an unknown control kind", "show\t1\t2\tdialog\t0\tT\t1\tedit\tx"},
      {"a window that is no number", "close\t1\tx\tT"},
      {"a runner event", "press\t1\t2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // "press" is no program event, and below "reboot" is no runner event: each decoder refuses the
    // other direction's lines.
    EXPECT_EQ(DecodeTimed(row.line), std::nullopt);
  }
  const struct {
    const char* name;
    std::string line;
  } runner_rows[] = {
      {"unknown key", "key\t1\tspace"},
      {"press without a control", "press\t1"},
      {"a program event", "reboot"},
  };
  for (const auto& row : runner_rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeRunnerEvent(row.line), std::nullopt);
  }
}

}  // namespace
