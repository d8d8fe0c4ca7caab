// The runner's session without a host: the outcome decided from a run's
// facts, buttons found as a script names them, and scripted presses
// delivered when due or warned of when they cannot be.
#include "cedevice/session.h"

#include "common/last_error_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using cedevice::Control;
using cedevice::RunFacts;
using cedevice::Session;
using cedevice::ShownWindow;
namespace proto = device::protocol;

// Facts with what `set` changes.
template <typename Set>
RunFacts With(Set set) {
  // A default RunFacts with the fields that set changes, so each table row names only the facts
  // that matter to it.
  RunFacts facts;
  set(facts);
  return facts;
}

// The Result box outweighs a timeout: with both, the status is kExitInstallFailed and the line
// tells both. The box's second line goes in parentheses with the stub's number given its words, as
// in "Last Error: 0 (no error)".
TEST(DecideOutcomeTest, TheFactsDecideTheStatusAndLine) {
  const struct {
    const char* name;
    RunFacts facts;
    int status;
    std::string line;
  } rows[] = {
      {"every program ended",
       {},
       cedevice::kExitOk,
       "every device program ended"},
      {"a restart", With([](RunFacts& f) {
         f.restarted = true;
         f.restart_by = "\\Windows\\sweeper.exe";
       }),
       cedevice::kExitOk,
       "the device restarted, as requested by \\Windows\\sweeper.exe"},
      {"the Result box", With([](RunFacts& f) {
         f.result_box = "Checksum error!\nLast Error: 0";
       }),
       cedevice::kExitInstallFailed,
       "installation failed: Checksum error! (Last Error: 0 (no error))"},
      {"the Result box, then the timeout", With([](RunFacts& f) {
         f.timed_out = true;
         f.timeout_seconds = 2.5;
         f.result_box = "Disk full";
       }),
       cedevice::kExitInstallFailed,
       "installation failed: Disk full; then timed out after 2.5 s with the "
       "message box open"},
      {"the timeout", With([](RunFacts& f) {
         f.timed_out = true;
         f.timeout_seconds = 30;
       }),
       cedevice::kExitFailed,
       "timed out after 30 s; every device program was ended"},
      {"a crash", With([](RunFacts& f) {
         // The third value is the signal shown in the line; with the fourth true, the line says
         // the program could not start instead.
         f.programs = {{"\\a.exe", true, 11, false}};
       }),
       cedevice::kExitFailed, "crashed: \\a.exe (signal 11)"},
      {"a program that could not start", With([](RunFacts& f) {
         f.programs = {{"\\a.exe", true, 0, true}};
       }),
       cedevice::kExitFailed, "crashed: \\a.exe could not start"},
      {"an install handed over", With([](RunFacts& f) {
         // An install counts as done only when the stub handed over; the same facts without
         // handed_to give kExitFailed.
         f.install = true;
         f.handed_to = "\\Windows\\sweeper.exe";
       }),
       cedevice::kExitOk,
       "installed: the stub handed over to \\Windows\\sweeper.exe; every "
       "device program ended"},
      {"an install not handed over",
       With([](RunFacts& f) { f.install = true; }), cedevice::kExitFailed,
       "not installed: the stub ended without a \"Result\" message and "
       "without handing over to a cleanup helper; every device program "
       "ended"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const cedevice::Outcome outcome = cedevice::DecideOutcome(row.facts);
    EXPECT_EQ(outcome.exit_status, row.status);
    // The whole line must match, not a part of it.
    EXPECT_EQ(outcome.line, row.line);
  }
}

TEST(FindButtonTest, ByTextOrByNumber) {
  // Only controls whose second value is true count as buttons here: the static "Ready" is never
  // found.
  const ShownWindow window{
      1,
      "2",
      "dialog",
      "Setup",
      {{10, false, "Ready"}, {1, true, "OK"}, {2, true, "Cancel"}},
      true};
  const struct {
    const char* name;
    std::string wanted;
    int id;  // 0: none
  } rows[] = {
      {"its text", "Cancel", 2},
      {"its text in another case", "cANCEL", 2},
      {"its number", "1", 1},
      {"the second number", "2", 2},
      {"a number past the buttons", "3", 0},
      {"zero", "0", 0},
      {"a number too long", "001", 0},
      {"a static's text", "Ready", 0},
      {"nothing", "", 0},
  };
  // Text matches ignoring case; a number must be written without leading zeros, so "001" finds
  // nothing, nor do "0", "3" or an empty text.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Control* found = cedevice::FindButton(window, row.wanted);
    EXPECT_EQ(found ? found->id : 0, row.id);
  }
}

// Records what the session asks of its host; the device time is set by
// the test.
class FakeHost : public cedevice::SessionHost {
 public:
  // The device clock in milliseconds, set by the test between calls: a press due 1 s after a show
  // at 1000 is not yet due at 1500.
  int64_t Now() override { return now; }
  // Tracking always succeeds and never reports a program's end.
  bool Track(int, std::optional<cedevice::ProcessEnd>*) override {
    return true;
  }
  // Kills and sends are only recorded, in order, for the test to read.
  void Kill(int pid) override { killed.push_back(pid); }
  void Send(int pid, const proto::RunnerEvent& event) override {
    sent.push_back({pid, event});
  }
  bool Journaling() const override { return true; }
  void Record(int64_t, const std::string& event,
              const cedevice::JsonFields& fields) override {
    // The fields' JSON text gets the event name inserted after its opening brace, so a line reads
    // {"ev": "answer", "prog": ...}.
    recorded.push_back(cedevice::Object(fields).text);
    recorded.back().insert(1, "\"ev\": \"" + event + "\", ");
  }
  void Draw(const std::vector<const ShownWindow*>&) override {}
  void Notice(const std::string&) override {}
  // Power is never cut in these tests.
  bool PowerWasCut() const override { return false; }

  struct Sent {
    int pid;
    proto::RunnerEvent event;
  };
  int64_t now = 0;
  std::vector<int> killed;
  std::vector<Sent> sent;
  std::vector<std::string> recorded;  // each event as the journal has it
};

// One program and one window, shared by every event and checked against each send.
constexpr int kPid = 100;
constexpr proto::WindowId kWindow = 7;

// A dialog with buttons OK, id 1, and Cancel, id 2, shown at the given device time.
proto::TimedEvent ShowAt(int64_t ms) {
  return {ms, proto::Show{kWindow,
                          proto::TopLevelKind::kDialog,
                          101,
                          "Setup",
                          {{1, true, "OK"}, {2, true, "Cancel"}}}};
}

// One show serves one press: with OK and Cancel both due, only OK is sent and Cancel becomes a
// warning.
TEST(SessionTest, ScriptedPressesComeDueAfterTheirWindowShows) {
  enum class Then { kNothing, kClose, kRestart };
  const struct {
    const char* name;
    std::vector<cedevice::ScriptedPress> presses;
    Then then;                 // before the press is due
    std::vector<int> pressed;  // controls, in order
    std::vector<std::string> warnings;
  } rows[] = {
      {"a press by text", {{"cancel", 2}}, Then::kNothing, {2}, {}},
      {"a press by number", {{"1", 2}}, Then::kNothing, {1}, {}},
      {"one press for one show",
       {{"OK", 1}, {"Cancel", 1}},
       Then::kNothing,
       {1},
       {"--press Cancel@1 was never delivered: no window showed the button "
        "Cancel"}},
      {"a button no window shows",
       {{"Retry", 1}},
       Then::kNothing,
       {},
       {"--press Retry@1 was never delivered: no window showed the button "
        "Retry"}},
      {"the window closed first",
       {{"OK", 2}},
       Then::kClose,
       {},
       {"--press OK@2 was never delivered: its window had closed"}},
      {"the device restarted first",
       {{"OK", 2}},
       Then::kRestart,
       {},
       {"--press OK@2 was never delivered: the device had restarted"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeHost host;
    cedevice::RunOptions options;
    options.presses = row.presses;
    Session session(options, &host);
    // The session learns of the program by Started and then by the program's Hello with the same
    // pid, before any window is shown.
    session.Started(kPid, "\\setup.exe", "");
    int link = 0;
    session.OnEvent(&link, {0, proto::Hello{kPid, "\\setup.exe", ""}});
    session.OnEvent(&link, ShowAt(1000));
    host.now = 1500;
    // At 1500 no press is due yet; a press's delay counts from its window's show at 1000.
    session.DeliverDue();
    EXPECT_TRUE(host.sent.empty()) << "a press came before it was due";
    // The close or restart comes at 1600, before the presses fall due.
    if (row.then == Then::kClose) {
      session.OnEvent(&link, {1600, proto::Close{kWindow, "Setup"}});
    } else if (row.then == Then::kRestart) {
      session.OnEvent(&link, {1600, proto::Reboot{}});
    }
    host.now = 3000;
    session.DeliverDue();
    // Warnings are read only after Finish.
    session.Finish();
    std::vector<int> pressed;
    for (const FakeHost::Sent& s : host.sent) {
      EXPECT_EQ(s.pid, kPid);
      // Every send must be a Press to window kWindow of kPid; pressed collects its controls in
      // order.
      const auto* press = std::get_if<proto::Press>(&s.event);
      ASSERT_NE(press, nullptr);
      EXPECT_EQ(press->window, kWindow);
      pressed.push_back(press->control);
    }
    EXPECT_EQ(pressed, row.pressed);
    EXPECT_EQ(session.warnings(), row.warnings);
  }
}

// A message box titled Result with a static text and one button, OK with id 2.
proto::TimedEvent MessageBoxAt(int64_t ms) {
  return {ms, proto::Show{kWindow,
                          proto::TopLevelKind::kMessageBox,
                          0,
                          "Result",
                          {{1, false, "Disk full"}, {2, true, "OK"}}}};
}

// Without a terminal nobody answers a message box: the session presses
// Enter for the user, a device second after the box shows.
TEST(SessionTest, AnUnansweredMessageBoxIsAnsweredWithEnterAfterASecond) {
  enum class Then { kNothing, kClose };
  const struct {
    const char* name;
    bool answer_boxes;
    bool message_box;  // otherwise a dialog
    std::vector<cedevice::ScriptedPress> presses;
    std::vector<cedevice::ScriptedKey> keys;
    Then then;  // before the answer is due
    bool answered;
    std::vector<int> pressed;
  } rows[] = {
      {"no terminal, no script", true, true, {}, {}, Then::kNothing, true, {}},
      {"a terminal or --wait-for-input",
       false,
       true,
       {},
       {},
       Then::kNothing,
       false,
       {}},
      {"a dialog is no message box",
       true,
       false,
       {},
       {},
       Then::kNothing,
       false,
       {}},
      {"a --press claims the box",
       true,
       true,
       {{"OK", 1.5}},
       {},
       Then::kNothing,
       false,
       {2}},
      {"--key input is the script's answer",
       true,
       true,
       {},
       {{"escape", 9}},
       Then::kNothing,
       false,
       {}},
      {"the box closed first", true, true, {}, {}, Then::kClose, false, {}},
  };
  // A --press on the box takes the place of the automatic answer, and so does a --key script even
  // while its key is not yet sent; a dialog is never answered.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeHost host;
    cedevice::RunOptions options;
    options.answer_boxes = row.answer_boxes;
    options.presses = row.presses;
    options.keys = row.keys;
    Session session(options, &host);
    session.Started(kPid, "\\setup.exe", "");
    int link = 0;
    session.OnEvent(&link, {0, proto::Hello{kPid, "\\setup.exe", ""}});
    // Each row shows either the Result box or the dialog at 1000.
    session.OnEvent(&link, row.message_box ? MessageBoxAt(1000) : ShowAt(1000));
    // 1999 is a millisecond short of the second, so nothing may be sent yet.
    host.now = 1999;
    session.DeliverDue();
    EXPECT_TRUE(host.sent.empty()) << "an answer came before the second";
    if (row.then == Then::kClose) {
      // The box closes at 1500, before the answer falls due.
      session.OnEvent(&link, {1500, proto::Close{kWindow, "Result"}});
    }
    host.now = 3000;
    session.DeliverDue();
    std::vector<int> pressed;
    int enters = 0;
    for (const FakeHost::Sent& s : host.sent) {
      // Presses and keys are counted apart: a scripted --press shows as a Press, the automatic
      // answer as one Enter Key to kWindow.
      if (const auto* press = std::get_if<proto::Press>(&s.event)) {
        pressed.push_back(press->control);
      } else if (const auto* key = std::get_if<proto::Key>(&s.event)) {
        EXPECT_EQ(key->window, kWindow);
        EXPECT_EQ(key->key, proto::KeyName::kEnter);
        ++enters;
      }
    }
    EXPECT_EQ(pressed, row.pressed);
    EXPECT_EQ(enters, row.answered ? 1 : 0);
    // The journal line expected for the automatic answer, with ev first as FakeHost::Record puts
    // it; it must appear exactly once when answered, else never.
    const std::string answer_event =
        "{\"ev\": \"answer\", \"prog\": \"\\\\setup.exe\", \"pid\": 100, "
        "\"window\": \"Result\", \"key\": \"enter\", \"auto\": true}";
    EXPECT_EQ(
        std::count(host.recorded.begin(), host.recorded.end(), answer_event),
        row.answered ? 1 : 0);
    // answers() must hold the one summary line of the automatic answer, naming the program, the
    // box's title, the key and the delay.
    EXPECT_EQ(
        session.answers(),
        row.answered
            ? std::vector<
                  std::string>{"\\setup.exe message box \"Result\": Enter "
                               "(its default button) after 1 s"}
            : std::vector<std::string>{});
    session.Finish();
    // Only the row with a --key may end with warnings; the streamed warnings()[0] is read only
    // when the expectation fails, that is when warnings exist.
    EXPECT_TRUE(session.warnings().empty() || !row.keys.empty())
        << session.warnings()[0];
  }
}

// Each "Last Error: " followed by a known number gets its words in parentheses; unknown numbers,
// words and overlong digit runs stay unchanged, and text without the label passes through.
TEST(LastErrorWordsTest, TheStubsNumbersGetTheirWords) {
  const struct {
    const char* name;
    std::string text;
    std::string out;
  } rows[] = {
      {"a known number", "Cannot create\nLast Error: 3",
       "Cannot create\nLast Error: 3 (path not found)"},
      {"an unknown number", "Last Error: 1234", "Last Error: 1234"},
      {"two of them", "Last Error: 2, Last Error: 112",
       "Last Error: 2 (file not found), Last Error: 112 (disk full)"},
      {"no number", "Last Error: none", "Last Error: none"},
      {"too many digits", "Last Error: 99999999999999999999",
       "Last Error: 99999999999999999999"},
      {"no label", "Disk full", "Disk full"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(tools::WithLastErrorWords(row.text), row.out);
  }
}

}  // namespace
