// Stories from journals.
#include "platforms/story.h"

#include "common/device_tree.h"
#include "platforms/scenario.h"

namespace platforms {

namespace {

using testing_support::JsonValue;

// Joins an object's fields as key=value pairs, each ending in ";", using only their string values.
// For example, {"1000":"template"} gives "1000=template;".
std::string Texts(const JsonValue& object) {
  std::string out;
  for (const auto& [key, value] : object.fields) {
    out += key + "=" + value.string + ";";
  }
  return out;
}

}  // namespace

// Each event becomes its kind plus the fields that must agree across platforms; any other kind
// keeps only its name. Lines are grouped under the folded program path, in journal order.
Story StoryOf(const std::vector<JsonValue>& events) {
  Story story;
  for (const JsonValue& e : events) {
    const std::string ev = e.Str("ev");
    // The runner's notes on its own script (a press never delivered) are
    // not what a program did.
    if (ev == "warning") continue;
    const std::string prog = tools::FoldedPath(e.Str("prog"));
    std::string line = ev;
    if (ev == "start") {
      line += " " + e.Str("cmdline");
    } else if (ev == "show") {
      std::string buttons;
      for (const JsonValue& b : e["buttons"].items) buttons += b.string + ";";
      line += " " + e.Str("kind") + " [" + e.Str("window") + "] " +
              Texts(e["texts"]) + " buttons=" + buttons;
    } else if (ev == "text") {
      line += " " + std::to_string(static_cast<int>(e.Num("control"))) + " " +
              e.Str("text");
    } else if (ev == "msgbox") {
      line += " [" + e.Str("caption") + "] " + e.Str("text");
    } else if (ev == "press") {
      line += " " + e.Str("button");
    } else if (ev == "key") {
      line += " " + e.Str("key");
    } else if (ev == "exit") {
      // A non-numeric code, such as the null left by a timeout, gives "none".
      line += e["code"].kind == JsonValue::kNumber
                  ? " " + std::to_string(static_cast<int>(e.Num("code")))
                  : " none";
    }
    story[prog].push_back(line);
  }
  return story;
}

// Removes every line for control 1002 from the sweeper's lines and appends "first " plus the first
// one removed. For example, "text 1002 5", "press OK", "text 1002 4" becomes "press OK", "first
// text 1002 5". With no countdown text, a bare "first " is appended.
void CountdownFirstTextOnly(Story* story) {
  auto it = story->find(tools::FoldedPath(kSweeper));
  if (it == story->end()) return;
  std::vector<std::string> kept;
  std::string first;
  for (const std::string& line : it->second) {
    // rfind at position 0 tests for the prefix.
    if (line.rfind("text 1002 ", 0) == 0) {
      if (first.empty()) first = line;
      continue;
    }
    kept.push_back(line);
  }
  kept.push_back("first " + first);
  it->second = kept;
}

// Programs appear in the map's sorted order of folded paths, each line indented two spaces.
std::string Show(const Story& story) {
  std::string out;
  for (const auto& [prog, lines] : story) {
    out += prog + ":\n";
    for (const auto& l : lines) out += "  " + l + "\n";
  }
  return out;
}

}  // namespace platforms
