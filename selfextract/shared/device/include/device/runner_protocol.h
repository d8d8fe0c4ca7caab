// The runner protocol: every event between the device's programs and their
// runner, one struct each, and the lines they travel as. A line is fields
// separated by tabs, the first naming the event; backslash, tab, newline
// and carriage return inside a field are escaped with a backslash. A
// program's link stamps its lines with the device time, as their second
// field; the Wine watch's records carry no time (the driver keeps its own
// clock). Plain C++ only: the Windows-built Wine driver and its hook speak
// it too.
#ifndef SELFEXTRACT_DEVICE_RUNNER_PROTOCOL_H_
#define SELFEXTRACT_DEVICE_RUNNER_PROTOCOL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace device::protocol {

// A window handle as a number, as wide as any platform's pointer.
using WindowId = uint64_t;

// Programs to the runner.

// A program announces itself as it connects.
struct Hello {
  int pid = 0;
  std::string module;  // its device path
  std::string command_line;
  bool operator==(const Hello&) const = default;
};

// A program started another.
struct Spawned {
  int pid = 0;
  bool operator==(const Spawned&) const = default;
};

enum class TopLevelKind { kDialog, kMessageBox };

struct ShownControl {
  int id = 0;
  bool button = false;  // otherwise a static text
  std::string text;
  bool operator==(const ShownControl&) const = default;
};

// A top-level window appeared, with the controls that show a text.
struct Show {
  WindowId window = 0;
  TopLevelKind kind = TopLevelKind::kDialog;
  int dialog = 0;  // its template's resource id; 0 when not known
  std::string title;
  std::vector<ShownControl> controls;
  bool operator==(const Show&) const = default;
};

// A control of a top-level window painted a new text.
struct Text {
  WindowId window = 0;  // the top-level window
  std::string title;    // its title
  int control = 0;
  std::string text;
  bool operator==(const Text&) const = default;
};

// A message box, as its owner reports it.
struct MsgBox {
  WindowId window = 0;
  std::string caption;
  std::string text;
  bool operator==(const MsgBox&) const = default;
};

// A top-level window went from the display.
struct Close {
  WindowId window = 0;
  std::string title;
  bool operator==(const Close&) const = default;
};

// The program asks for the device's restart; a RestartReturned answers
// when the restart is not made.
struct Reboot {
  bool operator==(const Reboot&) const = default;
};

// The power went just before this device-changing call.
struct PowerCut {
  uint32_t call = 0;  // its number among the device-changing calls
  std::string op;     // "write", "delete", ...
  std::string path;
  bool operator==(const PowerCut&) const = default;
};

// The program says how it ends, just before it does.
struct Exit {
  int code = 0;
  bool operator==(const Exit&) const = default;
};

using ProgramEvent = std::variant<Hello, Spawned, Show, Text, MsgBox, Close,
                                  Reboot, PowerCut, Exit>;

struct TimedEvent {
  int64_t device_ms = 0;
  ProgramEvent event;
  bool operator==(const TimedEvent&) const = default;
};

// The runner to a program.

struct Press {
  WindowId window = 0;
  int control = 0;  // the button's id
  bool operator==(const Press&) const = default;
};

enum class KeyName { kEnter, kEscape };

struct Key {
  WindowId window = 0;
  KeyName key = KeyName::kEnter;
  bool operator==(const Key&) const = default;
};

struct RestartReturned {
  bool operator==(const RestartReturned&) const = default;
};

using RunnerEvent = std::variant<Press, Key, RestartReturned>;

// Names as the lines and the journal write them.
const char* KindName(TopLevelKind kind);  // "dialog", "msgbox"
const char* KeyText(KeyName key);         // "enter", "escape"

// Lines without their ending newline. A line that is no known event, or
// has a field too few or too many, or a number that is not one, decodes to
// nothing.
std::string EncodeTimed(const TimedEvent& event);
std::optional<TimedEvent> DecodeTimed(std::string_view line);
std::string EncodeUntimed(const ProgramEvent& event);
std::optional<ProgramEvent> DecodeUntimed(std::string_view line);
std::string EncodeRunnerEvent(const RunnerEvent& event);
std::optional<RunnerEvent> DecodeRunnerEvent(std::string_view line);

}  // namespace device::protocol

#endif  // SELFEXTRACT_DEVICE_RUNNER_PROTOCOL_H_
