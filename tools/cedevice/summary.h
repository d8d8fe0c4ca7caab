// What cedevice prints after a run: the outcome's line, how each program
// ended, the windows' last texts, the warnings, the power counter and the
// device's file-system changes.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_SUMMARY_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_SUMMARY_H_

#include <string>

#include "cedevice/outcome.h"
#include "cedevice/power_switch.h"
#include "cedevice/session.h"
#include "cedevice/snapshot.h"

namespace cedevice {

// Prints the summary of `session` on standard output and returns the
// outcome. `before` is the device's files before the run, under `root`.
Outcome PrintSummary(const Session& session, const PowerSwitch& power,
                     bool after_screen, const std::string& root,
                     const Snapshot& before);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_SUMMARY_H_
