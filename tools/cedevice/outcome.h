// What a run came to, in one line and one exit status, from the facts the
// runner gathered: whether the stub showed its "Result" box, handed over to
// another program, the run timed out, or a program crashed.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_OUTCOME_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_OUTCOME_H_

#include <optional>
#include <string>
#include <vector>

namespace cedevice {

enum ExitStatus {
  kExitOk = 0,
  kExitFailed = 1,  // timed out, crashed, could not start
  kExitUsage = 2,
  kExitInstallFailed = 3,  // the stub showed its "Result" box
  kExitSignalBase = 128,   // interrupted: 128 and the signal's number
};

struct ProgramFacts {
  std::string path;
  bool first = false;  // the program the run started
  int signal = 0;      // it crashed with this signal
  bool could_not_start = false;
};

struct RunFacts {
  bool install = false;
  bool timed_out = false;
  int interrupted_by = 0;  // the signal that interrupted cedevice
  std::string interrupt_name;
  double timeout_seconds = 0;
  bool restarted = false;
  std::string restart_by;
  std::optional<std::string> result_box;  // the first program's "Result" text
  std::string handed_to;  // the program the first one started, if any
  std::vector<ProgramFacts> programs;
};

struct Outcome {
  int exit_status = kExitOk;
  std::string line;  // the summary's first line
};

Outcome DecideOutcome(const RunFacts& facts);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_OUTCOME_H_
