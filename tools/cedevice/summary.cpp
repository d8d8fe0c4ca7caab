// The summary, printed once the run is over.
#include "cedevice/summary.h"

#include <algorithm>
#include <cstdio>

namespace cedevice {

namespace {

// A control's text in one line: its lines, the empty ones left out.
std::string OneLineText(const std::string& text) {
  std::string out;
  size_t start = 0;
  // The bound is `<=` so a final line with no newline is still read; a trailing newline or an
  // empty text yields one empty line, which is dropped. For example, "a\r\n\nb" gives "a b".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A CRLF line ending leaves a `\r` after splitting on `\n`, so it is removed before the
    // emptiness test. Otherwise a line of just "\r" would count as text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out += (out.empty() ? "" : " ") + line;
    start = end + 1;
  }
  return out;
}

std::string HowItEnded(const Session& session, const ProgramState& p) {
  // Only a plain exit falls through to the exit code. Every ending the runner caused, or a crash,
  // has its own wording.
  switch (session.EndingOf(p)) {
    case Ending::kRestart:
      return "ended by the restart";
    case Ending::kPowerCut:
      return "ended by the power cut";
    case Ending::kTimeout:
      return "ended by the timeout";
    case Ending::kInterrupt:
      return "ended by the interrupt";
    case Ending::kCrash:
      return "crashed (signal " + std::to_string(p.signal) + ")";
    case Ending::kExit:
      break;
  }
  return "exit " + std::to_string(p.exit_code);
}

}  // namespace

Outcome PrintSummary(const Session& session, const PowerSwitch& power,
                     bool after_screen, const RunOptions& options,
                     const Snapshot& before) {
  // The facts the session collected decide the outcome first.
  Outcome outcome = DecideOutcome(session.Facts());
  // A cut that was asked for is the outcome, whatever came before it.
  if (power.cut()) outcome = Outcome{kExitOk, power.Describe()};
  // After a drawn screen, a blank line keeps the outcome's line off the screen's last row.
  if (after_screen) std::printf("\n");
  std::printf("cedevice: %s\n", outcome.line.c_str());
  if (options.quiet) {
    std::fflush(stdout);
    return outcome;
  }
  std::printf("programs:\n");
  for (const auto& [pid, p] : session.programs()) {
    std::printf("  %-28s pid %-7d %s\n", p.path.c_str(), pid,
                HowItEnded(session, p).c_str());
  }
  const std::vector<const ShownWindow*> shown = session.ShownWindows();
  if (!shown.empty()) std::printf("windows, last texts:\n");
  for (const ShownWindow* w : shown) {
    std::string texts;
    for (const Control& c : w->controls) {
      // Button captions are left out, so only the other controls' texts are joined with " | ".
      if (c.button) continue;
      const std::string text = OneLineText(c.text);
      texts += (texts.empty() ? "" : " | ") + text;
    }
    auto program = session.programs().find(w->pid);
    // A window whose pid is not among the programs is printed with an empty path.
    const std::string path =
        program == session.programs().end() ? "" : program->second.path;
    std::printf("  %s %s%s: \"%s\"\n", path.c_str(), w->kind.c_str(),
                w->title.empty() ? "" : (" \"" + w->title + "\"").c_str(),
                texts.c_str());
  }
  if (!session.warnings().empty()) std::printf("warnings:\n");
  for (const std::string& warning : session.warnings()) {
    std::printf("  %s\n", warning.c_str());
  }
  if (!session.answers().empty()) {
    std::printf(
        "answered by cedevice (no terminal; --wait-for-input waits "
        "instead):\n");
  }
  for (const std::string& answer : session.answers()) {
    std::printf("  %s\n", answer.c_str());
  }
  // When the cut happened, `Describe()` is already the outcome's line, so the counter is printed
  // here only while it was armed and never fired.
  if (power.armed() && !power.cut()) {
    std::printf("%s\n", power.Describe().c_str());
  }
  // The second snapshot is taken now, after the run. `Compare` lists additions and changes in path
  // order, then removals.
  const auto changes = Compare(before, TakeSnapshot(options.root));
  std::printf("file-system changes:%s\n", changes.empty() ? " none" : "");
  // For example, 27 changes without --all list 20 of them, and then "... and 7 more".
  const size_t listed = options.all_changes
                            ? changes.size()
                            : std::min(changes.size(), kChangesListed);
  for (size_t i = 0; i < listed; ++i) {
    const Change& c = changes[i];
    std::printf("  %c %s (%llu bytes)\n", c.kind, c.path.c_str(),
                static_cast<unsigned long long>(c.size));
  }
  if (listed < changes.size()) {
    std::printf("  ... and %zu more (--all lists them)\n",
                changes.size() - listed);
  }
  std::fflush(stdout);
  return outcome;
}

}  // namespace cedevice
