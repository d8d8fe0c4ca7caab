// The session: the programs' events in, journal events, input and ends of
// programs out.
#include "cedevice/session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "device/spawn.h"

namespace cedevice {

namespace {

namespace proto = device::protocol;

// %g drops trailing zeros: 1.0 prints as 1 and 0.25 as 0.25.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

std::string PressText(const ScriptedPress& press) {
  return "--press " + press.button + "@" + Seconds(press.seconds);
}

std::string Lower(std::string s) {
  for (auto& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keys join pid and window id, as in 42:7, so windows of different programs never share a key.
std::string WindowKey(int pid, proto::WindowId window) {
  return std::to_string(pid) + ":" + std::to_string(window);
}

// The runner's own reasons, by the names the journal gives them; null for
// a program's own ending.
const char* RunnerReason(Ending ending) {
  switch (ending) {
    case Ending::kRestart:
      return "restart";
    case Ending::kPowerCut:
      return "power-cut";
    case Ending::kTimeout:
      return "timeout";
    case Ending::kInterrupt:
      return "interrupt";
    case Ending::kCrash:
    case Ending::kExit:
      break;
  }
  return nullptr;
}

// True only when the runner itself ended the program; false for a crash or the program's own exit.
bool Ended(Ending ending) { return RunnerReason(ending) != nullptr; }

}  // namespace

const Control* FindButton(const ShownWindow& w, const std::string& wanted) {
  for (const Control& c : w.controls) {
    // Button text matches first, with ASCII case ignored.
    if (c.button && Lower(c.text) == Lower(wanted)) return &c;
  }
  // Failing that, a one- or two-digit number picks the nth button in control order: "2" finds the
  // second button, while "0" never matches because n goes below zero first.
  if (wanted.empty() ||
      wanted.find_first_not_of("0123456789") != std::string::npos ||
      wanted.size() > 2) {
    return nullptr;
  }
  int n = std::atoi(wanted.c_str());
  for (const Control& c : w.controls) {
    if (c.button && --n == 0) return &c;
  }
  return nullptr;
}

// Automatic answers are off whenever --key input is scripted; used_ runs parallel to presses_ and
// marks each press once it is claimed by a window.
Session::Session(const RunOptions& options, SessionHost* host)
    : host_(host),
      install_(options.install),
      reboot_returns_(options.reboot_returns),
      answer_boxes_(options.answer_boxes && options.keys.empty()),
      timeout_seconds_(options.timeout_seconds),
      presses_(options.presses),
      used_(options.presses.size(), false) {
  for (const ScriptedKey& key : options.keys) {
    // Scripted keys have no window and are due in ms of device time: a key at 1.5 s is due at
    // 1500.
    pending_.push_back(
        PendingInput{static_cast<int64_t>(key.seconds * 1000), "", key.key, "",
                     "--key " + key.key + "@" + Seconds(key.seconds)});
  }
}

ProgramState& Session::ProgramOf(int pid) {
  // operator[] makes the entry; a pid of 0 marks it new, so each pid is tracked once.
  ProgramState& p = programs_[pid];
  if (p.pid == 0) {
    p.pid = pid;
    std::optional<ProcessEnd> end;
    // When tracking fails the process has already gone, and its end is recorded at once.
    if (!host_->Track(pid, &end)) ProcessGone(pid, end);
    // A program heard of only after a restart or power cut is ended with the same reason as the
    // others.
    if ((restarted_ || host_->PowerWasCut()) && !p.gone) {
      // Started before the restart, heard of only now.
      End(p, restarted_ ? Ending::kRestart : Ending::kPowerCut);
    }
  }
  return p;
}

void Session::End(ProgramState& program, Ending why) {
  // Only the first reason sticks: a program ended for a timeout keeps that reason if a restart
  // follows, though it is killed again.
  if (program.ending == Ending::kExit) program.ending = why;
  host_->Kill(program.pid);
}

void Session::EndAll(Ending why) {
  for (auto& [pid, p] : programs_) {
    if (!p.gone) End(p, why);
  }
}

Ending Session::EndingOf(const ProgramState& program) const {
  // Once the power was cut, programs ended by a restart are reported as ended by the cut.
  if (program.ending == Ending::kRestart && host_->PowerWasCut()) {
    return Ending::kPowerCut;
  }
  return program.ending;
}

void Session::Event(int64_t t, const std::string& ev, const ProgramState* p,
                    JsonFields fields) {
  if (p) {
    // The program's path and pid lead the fields of every event that has a program.
    fields.insert(fields.begin(),
                  {{"prog", Json::Str(p->path)}, {"pid", Json::Int(p->pid)}});
  }
  host_->Record(t, ev, fields);
}

void Session::Started(int pid, const std::string& path,
                      const std::string& command_line) {
  ProgramState& p = ProgramOf(pid);
  first_pid_ = pid;
  p.path = path;
  p.command_line = command_line;
}

void Session::OnEvent(int* link_pid, const proto::TimedEvent& timed) {
  const int64_t t = timed.device_ms;
  // *link_pid is the link's own state: Hello sets it, and any event on that link before a Hello is
  // dropped.
  if (const auto* hello = std::get_if<proto::Hello>(&timed.event)) {
    *link_pid = hello->pid;
    ProgramState& p = ProgramOf(hello->pid);
    p.path = hello->module;
    p.command_line = hello->command_line;
    Event(t, "start", &p, {{"cmdline", Json::Str(p.command_line)}});
    return;
  }
  if (*link_pid == 0) return;
  ProgramState& p = ProgramOf(*link_pid);
  if (const auto* spawned = std::get_if<proto::Spawned>(&timed.event)) {
    // ProgramOf may meet the child here first, making and tracking its entry before its own Hello.
    ProgramOf(spawned->pid).spawned_by = p.pid;
  } else if (const auto* show = std::get_if<proto::Show>(&timed.event)) {
    OnShow(p, t, *show);
  } else if (const auto* text = std::get_if<proto::Text>(&timed.event)) {
    // Only a window already shown is updated; text for an unknown window is still journaled.
    if (auto it = windows_.find(WindowKey(p.pid, text->window));
        it != windows_.end()) {
      for (Control& c : it->second.controls) {
        if (c.id == text->control) c.text = text->text;
      }
      Redraw();
    }
    // One for every file an installation makes.
    if (host_->Journaling()) {
      Event(t, "text", &p,
            {{"window", Json::Str(text->title)},
             {"control", Json::Int(text->control)},
             {"text", Json::Str(text->text)}});
    }
  } else if (const auto* box = std::get_if<proto::MsgBox>(&timed.event)) {
    // The stub's one failure report.
    if (p.pid == first_pid_ && box->caption == "Result" && !result_box_) {
      result_box_ = box->text;
    }
    Event(
        t, "msgbox", &p,
        {{"caption", Json::Str(box->caption)}, {"text", Json::Str(box->text)}});
  } else if (const auto* close = std::get_if<proto::Close>(&timed.event)) {
    if (auto it = windows_.find(WindowKey(p.pid, close->window));
        it != windows_.end()) {
      it->second.open = false;
      Redraw();
    }
    Event(t, "close", &p, {{"window", Json::Str(close->title)}});
  } else if (std::holds_alternative<proto::Reboot>(timed.event)) {
    Event(t, "reboot", &p, {});
    // With reboot_returns, or after the device has already restarted, a reboot is answered as
    // though the restart came back, and nothing more is ended.
    if (reboot_returns_ || restarted_) {
      host_->Send(p.pid, proto::RestartReturned{});
    } else {
      Restart(p);
    }
  } else if (const auto* cut = std::get_if<proto::PowerCut>(&timed.event)) {
    Event(t, "power-cut", &p,
          {{"call", Json::Int(cut->call)},
           {"op", Json::Str(cut->op)},
           {"path", Json::Str(cut->path)}});
    // A power cut kills every program still running, with that reason.
    EndAll(Ending::kPowerCut);
  } else if (const auto* exit = std::get_if<proto::Exit>(&timed.event)) {
    // Only the code is noted; the program's end is journaled later, by ProgramEnded.
    p.exit_code = exit->code;
  }
}

void Session::OnShow(ProgramState& p, int64_t t, const proto::Show& show) {
  const std::string key = WindowKey(p.pid, show.window);
  // A second show with the same window id replaces the earlier window and its controls.
  ShownWindow& w = windows_[key];
  w = ShownWindow{p.pid,
                  std::to_string(show.window),
                  proto::KindName(show.kind),
                  show.title,
                  {},
                  true};
  JsonFields texts;
  std::string buttons = "[";
  for (const proto::ShownControl& c : show.controls) {
    w.controls.push_back(Control{c.id, c.button, c.text});
    if (c.button) {
      // The buttons array is built by hand: a size above 1 means an element already follows the
      // opening bracket.
      buttons +=
          std::string(buttons.size() > 1 ? ", " : "") + Json::Str(c.text).text;
    } else {
      texts.push_back({std::to_string(c.id), Json::Str(c.text)});
    }
  }
  // The key is appended even for a window shown before: Foreground takes the newest entry, and
  // Redraw draws each window once, at its oldest entry.
  shown_order_.push_back(key);
  Event(t, "show", &p,
        {{"window", Json::Str(w.title)},
         {"texts", Object(texts)},
         {"kind", Json::Str(w.kind)},
         {"dialog", Json::Int(show.dialog)},
         {"buttons", Json::Raw(buttons + "]")}});
  Redraw();
  // The next scripted press whose button this window shows.
  for (size_t i = 0; i < presses_.size(); ++i) {
    if (used_[i]) continue;
    const Control* button = FindButton(w, presses_[i].button);
    if (!button) continue;
    used_[i] = true;
    pending_.push_back(
        PendingInput{t + static_cast<int64_t>(presses_[i].seconds * 1000), key,
                     "", button->text, PressText(presses_[i])});
    return;
  }
  // The automatic Enter goes only to a message box that no scripted press claimed, since a claim
  // returns above.
  if (answer_boxes_ && show.kind == proto::TopLevelKind::kMessageBox) {
    pending_.push_back(
        PendingInput{t + kAnswerAfterMs, key, "enter", "", "", true});
  }
}

void Session::Restart(ProgramState& by) {
  restarted_ = true;
  restart_by_ = by.path;
  // The restart event has no program fields; the restarting program appears only under "by".
  Event(host_->Now(), "restart", nullptr, {{"by", Json::Str(by.path)}});
  host_->Notice("*** the device restarts ***");
  EndAll(Ending::kRestart);
}

void Session::ProcessGone(int pid, std::optional<ProcessEnd> end) {
  // The entry exists when this is called from ProgramOf, which makes it before calling Track.
  ProgramState& p = programs_.at(pid);
  p.gone = true;
  if (!end) return;
  if (end->exit_code) p.exit_code = *end->exit_code;
  // A signal counts as a crash only when the runner had not ended the program: a kill for a
  // restart or timeout is expected.
  if (end->signal && !Ended(p.ending)) {
    p.ending = Ending::kCrash;
    p.signal = end->signal;
  }
}

void Session::ProgramEnded(ProgramState& p) {
  p.ended = true;
  // Its windows went with it.
  bool had_windows = false;
  for (auto& [key, w] : windows_) {
    if (w.pid == p.pid && w.open) {
      w.open = false;
      had_windows = true;
    }
  }
  if (had_windows) Redraw();
  const Ending ending = EndingOf(p);
  // The code is null unless the program ended by itself.
  JsonFields fields = {{"code", ending == Ending::kExit ? Json::Int(p.exit_code)
                                                        : Json::Raw("null")}};
  if (const char* by = RunnerReason(ending)) {
    fields.push_back({"by", Json::Str(by)});
  } else if (ending == Ending::kCrash) {
    fields.push_back({"signal", Json::Int(p.signal)});
  }
  Event(host_->Now(), "exit", &p, fields);
}

void Session::EndGone(const std::function<bool(int pid)>& has_link) {
  for (auto& [pid, p] : programs_) {
    // A gone program is ended only once its link has closed, so events still queued on that link
    // are handled first.
    if (p.gone && !p.ended && !has_link(pid)) ProgramEnded(p);
  }
}

void Session::Redraw() {
  std::vector<const ShownWindow*> open;
  for (const std::string& key : shown_order_) {
    const ShownWindow& w = windows_.at(key);
    // shown_order_ may hold a key more than once, so each window is drawn only at its first entry.
    if (w.open && std::find(open.begin(), open.end(), &w) == open.end()) {
      open.push_back(&w);
    }
  }
  host_->Draw(open);
}

ShownWindow* Session::Foreground() {
  for (auto it = shown_order_.rbegin(); it != shown_order_.rend(); ++it) {
    auto w = windows_.find(*it);
    if (w != windows_.end() && w->second.open) return &w->second;
  }
  return nullptr;
}

void Session::Deliver(const PendingInput& input) {
  ShownWindow* w = nullptr;
  if (input.window.empty()) {
    w = Foreground();
  } else if (auto it = windows_.find(input.window); it != windows_.end()) {
    w = &it->second;
  }
  // After a restart, all input is dropped; scripted input is reported in a warning, while typed
  // keys and automatic answers go silently.
  if (!w || !w->open || restarted_) {
    if (!input.script.empty()) {
      Warn(input.script + " was never delivered: " +
           (restarted_ ? "the device had restarted" : "its window had closed"));
    }
    return;
  }
  ProgramState& p = ProgramOf(w->pid);
  const int64_t now = host_->Now();
  // hwnd holds the window id as decimal text.
  const proto::WindowId window = std::stoull(w->hwnd);
  // An automatic answer is journaled as an answer and listed in answers_ for the summary.
  if (input.automatic) {
    // As a user would: Enter presses the box's default button.
    Event(now, "answer", &p,
          {{"window", Json::Str(w->title)},
           {"key", Json::Str(input.key)},
           {"auto", Json::Raw("true")}});
    answers_.push_back(p.path + " message box \"" + w->title +
                       "\": Enter (its default button) after " +
                       Seconds(kAnswerAfterMs / 1000.0) + " s");
  } else if (!input.key.empty()) {
    Event(now, "key", &p,
          {{"window", Json::Str(w->title)}, {"key", Json::Str(input.key)}});
  }
  if (!input.key.empty()) {
    // Any key other than enter goes out as Escape.
    host_->Send(p.pid, proto::Key{window, input.key == "enter"
                                              ? proto::KeyName::kEnter
                                              : proto::KeyName::kEscape});
    return;
  }
  // The button is looked up by its exact text; when no button has it, nothing is sent.
  for (const Control& c : w->controls) {
    if (c.button && c.text == input.button) {
      Event(now, "press", &p,
            {{"window", Json::Str(w->title)}, {"button", Json::Str(c.text)}});
      host_->Send(p.pid, proto::Press{window, c.id});
      return;
    }
  }
}

void Session::OnKey(const std::string& key) {
  ShownWindow* w = Foreground();
  // A typed key with no foreground window is dropped; a scripted key waits instead.
  if (key.empty() || !w) return;
  if (key == "enter" || key == "escape") {
    pending_.push_back(PendingInput{0, "", key, "", ""});
    return;
  }
  // A digit picks the nth button of the foreground window, fixed to that window now: '3' picks the
  // third button.
  int n = key[0] - '0';
  for (const Control& c : w->controls) {
    if (c.button && --n == 0) {
      pending_.push_back(PendingInput{0, std::to_string(w->pid) + ":" + w->hwnd,
                                      "", c.text, ""});
    }
  }
}

std::optional<int64_t> Session::NextDue() const {
  std::optional<int64_t> next;
  for (const PendingInput& input : pending_) {
    // The earliest due time among pending inputs, or none when nothing is pending.
    if (!next || input.due_ms < *next) next = input.due_ms;
  }
  return next;
}

void Session::DeliverDue() {
  const int64_t at = host_->Now();
  // Each ready input is copied and erased before delivery while k stays put, so the next entry
  // moves into place.
  for (size_t k = 0; k < pending_.size();) {
    // A key waits for a window to take it.
    const bool ready = pending_[k].due_ms <= at &&
                       (!pending_[k].window.empty() || Foreground() != nullptr);
    if (ready) {
      const PendingInput input = pending_[k];
      pending_.erase(pending_.begin() + static_cast<long>(k));
      Deliver(input);
    } else {
      ++k;
    }
  }
}

void Session::TimeOut() {
  // The timeout ends every program in the journal at once, without waiting for each to go.
  timed_out_ = true;
  Event(host_->Now(), "timeout", nullptr, {});
  EndAll(Ending::kTimeout);
  for (auto& [pid, p] : programs_) {
    if (!p.ended) ProgramEnded(p);
  }
}

void Session::Interrupt(int signal, const std::string& name) {
  interrupted_by_ = signal;
  interrupt_name_ = name;
  // As with a timeout, every program not yet ended is journaled as ended right away.
  EndAll(Ending::kInterrupt);
  for (auto& [pid, p] : programs_) {
    if (!p.ended) ProgramEnded(p);
  }
}

bool Session::AllEnded() const {
  // With no programs at all, this is true.
  for (const auto& [pid, p] : programs_) {
    if (!p.ended) return false;
  }
  return true;
}

void Session::Warn(const std::string& text) {
  warnings_.push_back(text);
  Event(host_->Now(), "warning", nullptr, {{"text", Json::Str(text)}});
}

// Scripted input that never reached a window is the script's mistake or
// the program's; either way the run did not go as written.
void Session::Finish() {
  // Only scripted input is reported; typed keys and automatic answers still pending are dropped
  // silently.
  for (const PendingInput& input : pending_) {
    if (!input.script.empty()) {
      Warn(input.script + " was never delivered: the run ended first");
    }
  }
  pending_.clear();
  // A press that no window ever claimed is reported separately from one that was claimed but not
  // delivered.
  for (size_t i = 0; i < presses_.size(); ++i) {
    if (!used_[i]) {
      Warn(PressText(presses_[i]) +
           " was never delivered: no window showed the button " +
           presses_[i].button);
    }
  }
}

RunFacts Session::Facts() const {
  RunFacts facts;
  facts.install = install_;
  facts.timed_out = timed_out_;
  facts.interrupted_by = interrupted_by_;
  facts.interrupt_name = interrupt_name_;
  facts.timeout_seconds = timeout_seconds_;
  facts.restarted = restarted_;
  facts.restart_by = restart_by_;
  facts.result_box = result_box_;
  for (const auto& [pid, p] : programs_) {
    // handed_to is the first program met in programs_ that the first program spawned.
    if (p.spawned_by == first_pid_ && facts.handed_to.empty()) {
      facts.handed_to = p.path;
    }
    facts.programs.push_back(
        {p.path, pid == first_pid_, p.signal,
         !Ended(p.ending) && p.exit_code == device::kExitCannotStart});
  }
  return facts;
}

std::vector<const ShownWindow*> Session::ShownWindows() const {
  std::vector<const ShownWindow*> shown;
  // Closed windows are included, and a window shown twice appears twice.
  for (const std::string& key : shown_order_)
    shown.push_back(&windows_.at(key));
  return shown;
}

}  // namespace cedevice
