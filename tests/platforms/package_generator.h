// Random install scenarios from a seed: packages with names in mixed
// letter case and Windows-1252 letters, nested and shared folders, sizes
// that cross 64 KiB boundaries, empty entries, the temporary-file marker,
// delete lists of files, trees and missing items, entries that replace
// existing and read-only files, and failures (a wrong digest, too little
// free space). One seed gives the same scenario on every run and machine.
#ifndef SELFEXTRACT_TESTS_PLATFORMS_PACKAGE_GENERATOR_H_
#define SELFEXTRACT_TESTS_PLATFORMS_PACKAGE_GENERATOR_H_

#include <cstdint>
#include <string>

#include "platforms/scenario.h"

namespace platforms {

Scenario GenerateScenario(uint64_t seed);

// What the scenario holds, one line each, for a report.
std::string DescribeScenario(const Scenario& scenario);

}  // namespace platforms

#endif  // SELFEXTRACT_TESTS_PLATFORMS_PACKAGE_GENERATOR_H_
