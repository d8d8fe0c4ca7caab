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

// The file changes a summary lists unless every one is asked for (--all).
inline constexpr size_t kChangesListed = 20;

// Prints the summary of `session` on standard output and returns the
// outcome. `before` is the device's files before the run, under
// `options.root`; `options.quiet` prints the outcome's line alone.
Outcome PrintSummary(const Session& session, const PowerSwitch& power,
                     bool after_screen, const RunOptions& options,
                     const Snapshot& before);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_SUMMARY_H_
