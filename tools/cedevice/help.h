// The help texts of cedevice, one per command.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_HELP_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_HELP_H_

#include <string>

namespace cedevice {

// The overview of every command.
extern const char kUsage[];
// The help of `command` ("init", "run", "install"); empty when unknown.
std::string CommandHelp(const std::string& command);
// Real seconds a run may take when no terminal can answer it.
inline constexpr double kDefaultTimeoutSeconds = 300;
// Without a terminal the device clock runs this much faster by default.
inline constexpr double kUnattendedClockScale = 100;

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_HELP_H_
