// The outcome of a run. A shown "Result" box decides first: the install
// failed, even when the run then timed out with the box still open.
#include "cedevice/outcome.h"

#include <cstdio>

#include "common/last_error_words.h"

namespace cedevice {

namespace {

// "Checksum error!\nLast Error: 0" as one line.
std::string OneLine(const std::string& text) {
  std::string out;
  bool first = true;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (!part.empty()) {
      out += first ? part : " (" + part + ")";
      first = false;
    }
    start = end + 1;
  }
  return out;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

}  // namespace

Outcome DecideOutcome(const RunFacts& facts) {
  // Whatever the run had come to, it did not end by itself.
  if (facts.interrupted_by) {
    return {kExitSignalBase + facts.interrupted_by,
            "interrupted by " + facts.interrupt_name +
                "; every device program was ended"};
  }
  if (facts.result_box) {
    std::string line = "installation failed: " +
                       OneLine(tools::WithLastErrorWords(*facts.result_box));
    if (facts.timed_out) {
      line += "; then timed out after " + Seconds(facts.timeout_seconds) +
              " s with the message box open";
    }
    return {kExitInstallFailed, line};
  }
  if (facts.timed_out) {
    return {kExitFailed, "timed out after " + Seconds(facts.timeout_seconds) +
                             " s; every device program was ended"};
  }
  for (const ProgramFacts& p : facts.programs) {
    if (p.could_not_start) {
      return {kExitFailed, "crashed: " + p.path + " could not start"};
    }
    if (p.signal) {
      return {kExitFailed, "crashed: " + p.path + " (signal " +
                               std::to_string(p.signal) + ")"};
    }
  }
  const std::string restart =
      facts.restarted
          ? "the device restarted, as requested by " + facts.restart_by
          : "every device program ended";
  if (facts.install) {
    if (facts.handed_to.empty()) {
      return {kExitFailed,
              "not installed: the stub ended without a \"Result\" message "
              "and without handing over to a cleanup helper; " +
                  restart};
    }
    return {kExitOk, "installed: the stub handed over to " + facts.handed_to +
                         "; " + restart};
  }
  return {kExitOk, restart};
}

}  // namespace cedevice
