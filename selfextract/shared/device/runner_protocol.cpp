// The runner protocol's lines: fields, their escapes, and each event's
// order of fields.
#include "device/runner_protocol.h"

#include <charconv>

namespace device::protocol {

namespace {

using Fields = std::vector<std::string>;

// Fixed names on the wire; the structs' order in the variants is free.
constexpr std::string_view kHello = "hello", kSpawned = "spawned",
                           kShow = "show", kText = "text", kMsgBox = "msgbox",
                           kClose = "close", kReboot = "reboot",
                           kPowerCut = "power-cut", kExit = "exit",
                           kPress = "press", kKey = "key",
                           kRestartReturned = "restart-returned";

// Fields are joined by tabs, with backslash, tab, newline and carriage return escaped, so a line
// holds no raw separator: the field a<TAB>b becomes a, backslash, t, b.
std::string Join(const Fields& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    for (char c : fields[i]) {
      switch (c) {
        case '\\':
          line += "\\\\";
          break;
        case '\t':
          line += "\\t";
          break;
        case '\n':
          line += "\\n";
          break;
        case '\r':
          line += "\\r";
          break;
        default:
          line += c;
      }
    }
  }
  return line;
}

// Any other escaped character stands for itself; a backslash that ends
// the line is kept.
Fields Split(std::string_view line) {
  // Starts with one empty field, so even an empty line yields {""} and callers may read f[0]
  // without a size check.
  Fields fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      // Of the escapes only t, n and r are translated: backslash-t gives a tab, backslash-q gives
      // q, and a doubled backslash gives one.
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

template <typename T>
std::optional<T> Number(const std::string& field) {
  T value{};
  const char* end = field.data() + field.size();
  // The whole field must parse and fit T: "7x", " 7", "+7" and out-of-range values are refused,
  // "-3" is accepted for signed types, and for uint32_t a minus sign is refused.
  const auto [at, error] = std::from_chars(field.data(), end, value);
  if (field.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// Appends an event's fields after its name.
void Put(Fields& f, const Hello& e) {
  f.insert(f.end(), {std::to_string(e.pid), e.module, e.command_line});
}
void Put(Fields& f, const Spawned& e) { f.push_back(std::to_string(e.pid)); }
// Four fixed fields (window, kind, dialog, title), then three per control (id, "button" or
// "static", text): two controls give ten fields.
void Put(Fields& f, const Show& e) {
  f.insert(f.end(), {std::to_string(e.window), KindName(e.kind),
                     std::to_string(e.dialog), e.title});
  for (const ShownControl& c : e.controls) {
    f.insert(f.end(),
             {std::to_string(c.id), c.button ? "button" : "static", c.text});
  }
}
void Put(Fields& f, const Text& e) {
  f.insert(f.end(), {std::to_string(e.window), e.title,
                     std::to_string(e.control), e.text});
}
void Put(Fields& f, const MsgBox& e) {
  f.insert(f.end(), {std::to_string(e.window), e.caption, e.text});
}
void Put(Fields& f, const Close& e) {
  f.insert(f.end(), {std::to_string(e.window), e.title});
}
void Put(Fields&, const Reboot&) {}
void Put(Fields& f, const PowerCut& e) {
  f.insert(f.end(), {std::to_string(e.call), e.op, e.path});
}
void Put(Fields& f, const Exit& e) { f.push_back(std::to_string(e.code)); }
void Put(Fields& f, const Press& e) {
  f.insert(f.end(), {std::to_string(e.window), std::to_string(e.control)});
}
void Put(Fields& f, const Key& e) {
  f.insert(f.end(), {std::to_string(e.window), KeyText(e.key)});
}
void Put(Fields&, const RestartReturned&) {}

std::string_view NameOf(const Hello&) { return kHello; }
std::string_view NameOf(const Spawned&) { return kSpawned; }
std::string_view NameOf(const Show&) { return kShow; }
std::string_view NameOf(const Text&) { return kText; }
std::string_view NameOf(const MsgBox&) { return kMsgBox; }
std::string_view NameOf(const Close&) { return kClose; }
std::string_view NameOf(const Reboot&) { return kReboot; }
std::string_view NameOf(const PowerCut&) { return kPowerCut; }
std::string_view NameOf(const Exit&) { return kExit; }
std::string_view NameOf(const Press&) { return kPress; }
std::string_view NameOf(const Key&) { return kKey; }
std::string_view NameOf(const RestartReturned&) { return kRestartReturned; }

template <typename Variant>
Fields FieldsOf(const Variant& event) {
  // The event's name comes first and then its fields; the same template serves both the program
  // and the runner variants through the Put and NameOf overloads.
  return std::visit(
      [](const auto& e) {
        Fields f{std::string(NameOf(e))};
        Put(f, e);
        return f;
      },
      event);
}

// `f` is an event's fields after its name (and time).
std::optional<ProgramEvent> ProgramEventOf(const std::string& name,
                                           const Fields& f) {
  // Each name requires its exact count of fields; a known name with the wrong count, a bad number
  // or an unknown name all fall through to nullopt.
  const size_t n = f.size();
  if (name == kHello && n == 3) {
    if (auto pid = Number<int>(f[0])) return Hello{*pid, f[1], f[2]};
  } else if (name == kSpawned && n == 1) {
    if (auto pid = Number<int>(f[0])) return Spawned{*pid};
  } else if (name == kShow && n >= 4 && (n - 4) % 3 == 0) {
    auto window = Number<WindowId>(f[0]);
    auto dialog = Number<int>(f[2]);
    if (!window || !dialog) return std::nullopt;
    // The kind starts as dialog and becomes message box only for the word "msgbox"; any other word
    // refuses the line.
    Show show{*window, TopLevelKind::kDialog, *dialog, f[3], {}};
    if (f[1] == KindName(TopLevelKind::kMessageBox)) {
      show.kind = TopLevelKind::kMessageBox;
    } else if (f[1] != KindName(TopLevelKind::kDialog)) {
      return std::nullopt;
    }
    for (size_t i = 4; i < n; i += 3) {
      auto id = Number<int>(f[i]);
      if (!id || (f[i + 1] != "button" && f[i + 1] != "static")) {
        return std::nullopt;
      }
      show.controls.push_back({*id, f[i + 1] == "button", f[i + 2]});
    }
    return show;
  } else if (name == kText && n == 4) {
    auto window = Number<WindowId>(f[0]);
    auto control = Number<int>(f[2]);
    if (window && control) return Text{*window, f[1], *control, f[3]};
  } else if (name == kMsgBox && n == 3) {
    if (auto window = Number<WindowId>(f[0]))
      return MsgBox{*window, f[1], f[2]};
  } else if (name == kClose && n == 2) {
    if (auto window = Number<WindowId>(f[0])) return Close{*window, f[1]};
  } else if (name == kReboot && n == 0) {
    return Reboot{};
  } else if (name == kPowerCut && n == 3) {
    if (auto call = Number<uint32_t>(f[0])) return PowerCut{*call, f[1], f[2]};
  } else if (name == kExit && n == 1) {
    if (auto code = Number<int>(f[0])) return Exit{*code};
  }
  return std::nullopt;
}

}  // namespace

// Every kind other than message box is written as "dialog".
const char* KindName(TopLevelKind kind) {
  return kind == TopLevelKind::kMessageBox ? "msgbox" : "dialog";
}

// Every key other than Enter is written as "escape".
const char* KeyText(KeyName key) {
  return key == KeyName::kEnter ? "enter" : "escape";
}

std::string EncodeTimed(const TimedEvent& event) {
  Fields f = FieldsOf(event.event);
  // The time goes in as the second field, after the name: Exit{0} at 1500 ms becomes exit, 1500
  // and 0 separated by tabs.
  f.insert(f.begin() + 1, std::to_string(event.device_ms));
  return Join(f);
}

std::optional<TimedEvent> DecodeTimed(std::string_view line) {
  Fields f = Split(line);
  // A timed line needs at least a name and a time; the time must parse as int64_t before the
  // remaining fields are matched.
  if (f.size() < 2) return std::nullopt;
  auto ms = Number<int64_t>(f[1]);
  if (!ms) return std::nullopt;
  auto event = ProgramEventOf(f[0], Fields(f.begin() + 2, f.end()));
  if (!event) return std::nullopt;
  return TimedEvent{*ms, std::move(*event)};
}

std::string EncodeUntimed(const ProgramEvent& event) {
  return Join(FieldsOf(event));
}

std::optional<ProgramEvent> DecodeUntimed(std::string_view line) {
  Fields f = Split(line);
  // No time field here: everything after the name goes to ProgramEventOf.
  return ProgramEventOf(f[0], Fields(f.begin() + 1, f.end()));
}

std::string EncodeRunnerEvent(const RunnerEvent& event) {
  return Join(FieldsOf(event));
}

std::optional<RunnerEvent> DecodeRunnerEvent(std::string_view line) {
  Fields f = Split(line);
  // Counts here include the name, unlike in ProgramEventOf: press needs the name plus window and
  // control.
  if (f[0] == kPress && f.size() == 3) {
    auto window = Number<WindowId>(f[1]);
    auto control = Number<int>(f[2]);
    if (window && control) return Press{*window, *control};
  } else if (f[0] == kKey && f.size() == 3) {
    auto window = Number<WindowId>(f[1]);
    if (!window) return std::nullopt;
    // Only "enter" and "escape" map to a key; any other word leaves the loop and the line is
    // refused.
    for (KeyName key : {KeyName::kEnter, KeyName::kEscape}) {
      if (f[2] == KeyText(key)) return Key{*window, key};
    }
  } else if (f[0] == kRestartReturned && f.size() == 1) {
    return RestartReturned{};
  }
  return std::nullopt;
}

}  // namespace device::protocol
