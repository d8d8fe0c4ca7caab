// The runner's model of a run, without any I/O: the programs and how each
// ended, the windows they show, and the scripted and typed input with the
// times it is due. It turns the programs' events into journal events and
// into the facts that decide the outcome; its host (the supervisor, or a
// test) carries out what it decides: input sent, programs ended, the
// screen drawn.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_SESSION_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_SESSION_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cedevice/journal.h"
#include "cedevice/outcome.h"
#include "cedevice/runner.h"
#include "cedevice/screen.h"
#include "device/runner_protocol.h"

namespace cedevice {

// How a program ended. The runner's own reasons to end programs are told
// apart, as the journal and the summary tell them.
enum class Ending {
  kExit,       // by itself, with its exit code (so far, while it runs)
  kCrash,      // a signal ended it
  kRestart,    // the device's restart ended it
  kPowerCut,   // the power cut ended it
  kTimeout,    // the run's time ran out
  kInterrupt,  // cedevice was interrupted (SIGINT, SIGTERM)
};

struct ProgramState {
  int pid = 0;
  std::string path = "?";
  std::string command_line;
  bool gone = false;   // the process has ended
  bool ended = false;  // gone, every event it sent is read, its end journalled
  Ending ending = Ending::kExit;
  int exit_code = 0;
  int signal = 0;  // with kCrash
  int spawned_by = 0;
};

// A process's end as waiting for it tells: an exit code or a signal.
struct ProcessEnd {
  std::optional<int> exit_code;
  int signal = 0;
};

// What the session has carried out.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  // The device time now.
  virtual int64_t Now() = 0;
  // A program heard of for the first time: starts watching it. False when
  // it has ended already, with its end in `end` when known.
  virtual bool Track(int pid, std::optional<ProcessEnd>* end) = 0;
  virtual void Kill(int pid) = 0;
  virtual void Send(int pid, const device::protocol::RunnerEvent& event) = 0;
  // Whether journal events are kept at all: the busiest ones are skipped
  // otherwise.
  virtual bool Journaling() const = 0;
  virtual void Record(int64_t device_ms, const std::string& event,
                      const JsonFields& fields) = 0;
  // The open windows, bottom first.
  virtual void Draw(const std::vector<const ShownWindow*>& open) = 0;
  virtual void Notice(const std::string& line) = 0;
  // Whether a program met the power cut, as the shared counter tells: it
  // may tell before that program's event arrives.
  virtual bool PowerWasCut() const = 0;
};

// A button by its text (letter case aside) or, failing that, by its number
// as the screen shows it (1 for the first button).
const Control* FindButton(const ShownWindow& window, const std::string& wanted);

class Session {
 public:
  Session(const RunOptions& options, SessionHost* host);

  // The program that the run started.
  void Started(int pid, const std::string& path,
               const std::string& command_line);
  // An event from a link; `link_pid` is the program at its other end, 0
  // until it says hello.
  void OnEvent(int* link_pid, const device::protocol::TimedEvent& timed);
  bool Knows(int pid) const { return programs_.count(pid) != 0; }
  // The process has ended; `end` when known.
  void ProcessGone(int pid, std::optional<ProcessEnd> end);
  // Journals the end of every program that is gone and has no link left.
  void EndGone(const std::function<bool(int pid)>& has_link);
  // A key of the terminal: "enter", "escape" or a button's number.
  void OnKey(const std::string& key);
  // Device time of the next input due; none when nothing waits.
  std::optional<int64_t> NextDue() const;
  void DeliverDue();
  void TimeOut();
  // cedevice got `signal`: every program is ended and journalled.
  void Interrupt(int signal, const std::string& name);
  // Every program is gone and journalled.
  bool AllEnded() const;
  // Warns of the scripted input never delivered.
  void Finish();

  RunFacts Facts() const;
  // How the program ended, as the journal and the summary say it: a cut
  // that was asked for ended what the restart ended too.
  Ending EndingOf(const ProgramState& program) const;
  const std::map<int, ProgramState>& programs() const { return programs_; }
  // The windows each time one was shown, in that order, as they are now.
  std::vector<const ShownWindow*> ShownWindows() const;
  const std::vector<std::string>& warnings() const { return warnings_; }
  // The message boxes cedevice answered itself, as the summary says them.
  const std::vector<std::string>& answers() const { return answers_; }

 private:
  struct PendingInput {
    int64_t due_ms;
    std::string window;      // "pid:hwnd"; empty: the foreground window then
    std::string key;         // for a key
    std::string button;      // for a press
    std::string script;      // the option that asked for it; empty: typed
    bool automatic = false;  // cedevice's own answer to a message box
  };

  ProgramState& ProgramOf(int pid);
  void End(ProgramState& program, Ending why);
  // The one way the runner ends programs: every one still running.
  void EndAll(Ending why);
  void OnShow(ProgramState& p, int64_t t, const device::protocol::Show& show);
  void Restart(ProgramState& by);
  void ProgramEnded(ProgramState& p);
  void Deliver(const PendingInput& input);
  void Event(int64_t t, const std::string& ev, const ProgramState* p,
             JsonFields fields);
  void Redraw();
  ShownWindow* Foreground();
  void Warn(const std::string& text);

  SessionHost* host_;
  bool install_;
  bool reboot_returns_;
  bool answer_boxes_;
  double timeout_seconds_;
  std::map<int, ProgramState> programs_;
  std::map<std::string, ShownWindow> windows_;  // by "pid:hwnd"
  std::vector<std::string> shown_order_;
  std::vector<ScriptedPress> presses_;
  std::vector<bool> used_;
  std::vector<PendingInput> pending_;
  bool restarted_ = false;
  std::string restart_by_;
  bool timed_out_ = false;
  int interrupted_by_ = 0;
  std::string interrupt_name_;
  int first_pid_ = 0;
  std::optional<std::string> result_box_;
  std::vector<std::string> warnings_;
  std::vector<std::string> answers_;
};

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_SESSION_H_
