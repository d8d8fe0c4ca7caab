// A run's journal as each program saw it, one line an event, without the
// times, pids and template ids that differ between platforms by nature:
// what two platforms' runs of one scenario must agree on.
#ifndef SELFEXTRACT_TESTS_PLATFORMS_STORY_H_
#define SELFEXTRACT_TESTS_PLATFORMS_STORY_H_

#include <map>
#include <string>
#include <vector>

#include "support/json_lines.h"

namespace platforms {

// Program (its device path, letter case folded) to its lines.
using Story = std::map<std::string, std::vector<std::string>>;

Story StoryOf(const std::vector<testing_support::JsonValue>& events);

// The countdown's texts as far as a press or key at a given second allows
// comparing them: which texts come before it depends on how fast the
// platform started. The countdown's first text stays, moved to the end.
void CountdownFirstTextOnly(Story* story);

std::string Show(const Story& story);

}  // namespace platforms

#endif  // SELFEXTRACT_TESTS_PLATFORMS_STORY_H_
