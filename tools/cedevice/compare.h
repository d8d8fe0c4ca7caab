// cedevice compare: the differences of two devices.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_COMPARE_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_COMPARE_H_

#include <string>
#include <vector>

namespace cedevice {

extern const char kCompareHelp[];

// The arguments after "compare"; 0 equal, 1 different, 2 trouble.
int RunCompare(const std::vector<std::string>& args);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_COMPARE_H_
