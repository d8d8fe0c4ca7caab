// The runner's supervision loop over a Unix socket, process file
// descriptors and the terminal.
#include "cedevice/runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>

#include "cedevice/interpreter.h"
#include "cedevice/journal.h"
#include "cedevice/outcome.h"
#include "cedevice/power_switch.h"
#include "cedevice/screen.h"
#include "cedevice/snapshot.h"
#include "device/clock.h"
#include "device/host_device.h"
#include "device/process.h"
#include "device/runner_link.h"
#include "device/runner_protocol.h"
#include "device/spawn.h"
#include "device/utf.h"

namespace cedevice {

namespace {

namespace proto = device::protocol;

struct Program {
  int pid = 0;
  std::string path = "?";
  std::string command_line;
  int pidfd = -1;
  bool gone = false;   // the process has ended
  bool ended = false;  // gone, every event it sent is read, its end journalled
  bool exit_reported = false;  // it said so before ending
  int exit_code = 0;
  int signal = 0;
  bool killed_by_restart = false;
  bool killed_by_timeout = false;
  int spawned_by = 0;
};

struct Client {
  int fd;
  int pid = 0;
  std::string buffer;
};

struct PendingInput {
  int64_t due_ms;
  std::string window;  // "pid:hwnd"; empty: the foreground window then
  std::string key;     // for a key
  std::string button;  // for a press
  std::string script;  // the option that asked for it; empty: typed
};

int PidfdOpen(int pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::string PressText(const ScriptedPress& press) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", press.seconds);
  return "--press " + press.button + "@" + seconds;
}

// A control's text in one line: its lines, the empty ones left out.
std::string OneLineText(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out += (out.empty() ? "" : " ") + line;
    start = end + 1;
  }
  return out;
}

std::string Lower(std::string s) {
  for (auto& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A button by its text (letter case aside) or, failing that, by its number
// as the screen shows it (1 for the first button).
const Control* FindButton(const ShownWindow& w, const std::string& wanted) {
  for (const Control& c : w.controls) {
    if (c.button && Lower(c.text) == Lower(wanted)) return &c;
  }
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

class Runner {
 public:
  explicit Runner(const RunOptions& options)
      : options_(options),
        screen_(::isatty(STDOUT_FILENO) != 0),
        presses_(options.presses),
        used_(options.presses.size(), false) {}

  int Run(const std::string& program, const std::string& command_line);

 private:
  bool Start(const std::string& program, const std::string& command_line);
  void Loop();
  void Accept();
  void ReadClient(Client& client);
  void Handle(Client& client, const proto::TimedEvent& timed);
  void OnShow(Program& p, int64_t t, const proto::Show& show);
  void ProgramEnded(Program& p);
  void ProcessGone(Program& p);
  void ApplyStatus(Program& p, int status);
  void Reap();
  void Drain();
  bool HasClient(int pid) const;
  void Restart(Program& by);
  void PowerCut(Program& by, int64_t t, const proto::PowerCut& cut);
  void Deliver(const PendingInput& input);
  void OnKeyboard();
  void Send(int pid, const proto::RunnerEvent& event);
  void Event(int64_t t, const std::string& ev, Program* p, JsonFields fields);
  Program& ProgramOf(int pid);
  ShownWindow* Foreground();
  void Redraw();
  bool AllEnded() const;
  void Warn(const std::string& text);
  void WarnUndelivered();
  Outcome Summary();

  RunOptions options_;
  Journal journal_;
  Screen screen_;
  Keyboard keyboard_;
  std::string socket_dir_;
  int listen_fd_ = -1;
  std::map<int, Program> programs_;
  std::map<int, int> reaped_;      // statuses of programs reaped before known
  std::map<int, Client> clients_;  // by socket
  std::map<std::string, ShownWindow> windows_;  // by "pid:hwnd"
  std::vector<std::string> shown_order_;
  std::vector<ScriptedPress> presses_;
  std::vector<bool> used_;
  std::vector<PendingInput> pending_;
  bool restarted_ = false;
  std::string restart_by_;
  bool timed_out_ = false;
  PowerSwitch power_;
  int first_pid_ = 0;
  std::optional<std::string> result_box_;
  std::vector<std::string> warnings_;
  Snapshot before_;
};

Program& Runner::ProgramOf(int pid) {
  Program& p = programs_[pid];
  if (p.pid == 0) {
    p.pid = pid;
    if (auto it = reaped_.find(pid); it != reaped_.end()) {
      // Its end came before the runner heard of it.
      ApplyStatus(p, it->second);
      reaped_.erase(it);
      p.gone = true;
    } else {
      p.pidfd = PidfdOpen(pid);
      if (p.pidfd < 0) p.gone = true;
    }
    if ((restarted_ || power_.cut()) && !p.gone) {
      // Started before the restart, heard of only now.
      p.killed_by_restart = true;
      ::kill(pid, SIGKILL);
    }
  }
  return p;
}

void Runner::Event(int64_t t, const std::string& ev, Program* p,
                   JsonFields fields) {
  if (p) {
    fields.insert(fields.begin(),
                  {{"prog", Json::Str(p->path)}, {"pid", Json::Int(p->pid)}});
  }
  journal_.Write(t, ev, fields);
}

void Runner::Send(int pid, const proto::RunnerEvent& event) {
  const std::string line = proto::EncodeRunnerEvent(event) + '\n';
  for (auto& [fd, client] : clients_) {
    if (client.pid == pid) {
      if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) {
        // The program is going; its end is seen elsewhere.
      }
      return;
    }
  }
}

bool Runner::Start(const std::string& program,
                   const std::string& command_line) {
  std::string error;
  auto host = device::HostDevice::Create(options_.root, {}, &error);
  if (!host) {
    std::fprintf(stderr, "cedevice: device %s\n", error.c_str());
    return false;
  }
  auto utf16 = device::Utf8ToUtf16(program);
  device::DevicePath path;
  if (!utf16 || device::ParsePath(*utf16, device::Wildcards::kReject, &path) !=
                    device::Status::kOk) {
    std::fprintf(stderr, "cedevice: '%s' is not a device path\n",
                 program.c_str());
    return false;
  }
  // Every program on the device runs as the first does: a device has one
  // machine.
  std::string host_path;
  if (host->HostPathOf(path, &host_path) == device::Status::kOk) {
    Interpreter interpreter;
    if (!FindInterpreter(host_path, options_.interpreter, &interpreter,
                         &error)) {
      std::fprintf(stderr, "cedevice: %s\n", error.c_str());
      return false;
    }
    if (interpreter.program.empty()) {
      ::unsetenv(device::kInterpreterEnv);
    } else {
      ::setenv(device::kInterpreterEnv, interpreter.program.c_str(), 1);
    }
    if (!interpreter.library_root.empty()) {
      ::setenv("QEMU_LD_PREFIX", interpreter.library_root.c_str(), 1);
    }
  }
  int pid = 0;
  const device::Status status = device::StartProgram(
      *host, path, *device::Utf8ToUtf16(command_line), &pid);
  if (status != device::Status::kOk) {
    std::fprintf(
        stderr, "cedevice: no program can start from %s on the device %s: %s\n",
        program.c_str(), options_.root.c_str(), device::StatusText(status));
    std::error_code ec;
    const bool missing = status == device::Status::kNotFound ||
                         status == device::Status::kPathNotFound;
    if (missing && std::filesystem::is_regular_file(program, ec)) {
      std::fprintf(stderr,
                   "cedevice: %s is a host file; run takes a device path "
                   "such as \\Temp\\setup.exe (to install a host package: "
                   "cedevice install %s)\n",
                   program.c_str(), program.c_str());
    } else if (missing) {
      std::fprintf(stderr,
                   "cedevice: a device path names a file inside the device "
                   "folder: \\Temp\\setup.exe is %s/Temp/setup.exe\n",
                   options_.root.c_str());
    }
    return false;
  }
  Program& p = ProgramOf(pid);
  first_pid_ = pid;
  p.path = device::Utf16ToUtf8Lossy(path.Text());
  p.command_line = command_line;
  return true;
}

void Runner::Accept() {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) clients_[fd] = Client{fd, 0, {}};
}

void Runner::Drain() {
  // Everything that programs have said so far: connections not yet
  // accepted, lines not yet read. A program that has ended said all it will.
  for (bool progress = true; progress;) {
    progress = false;
    pollfd l{listen_fd_, POLLIN, 0};
    if (::poll(&l, 1, 0) > 0) {
      Accept();
      progress = true;
    }
    std::vector<int> fds;
    for (const auto& [fd, client] : clients_) fds.push_back(fd);
    for (int fd : fds) {
      pollfd c{fd, POLLIN, 0};
      if (clients_.count(fd) && ::poll(&c, 1, 0) > 0) {
        ReadClient(clients_.at(fd));
        progress = true;
      }
    }
  }
}

bool Runner::HasClient(int pid) const {
  for (const auto& [fd, client] : clients_) {
    if (client.pid == pid) return true;
  }
  return false;
}

void Runner::ReadClient(Client& client) {
  // Room for all the lines that gather between two reads of a busy
  // program: a smaller read left them waiting, and the program's sends
  // then waited for room.
  char buffer[65536];
  const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
  if (n <= 0) {
    ::close(client.fd);
    clients_.erase(client.fd);
    return;
  }
  const int fd = client.fd;
  std::string& pending = client.buffer;
  pending.append(buffer, static_cast<size_t>(n));
  // The lines are taken from the front and cut off once at the end: one
  // cut per line moved the rest of a big batch each time, so a runner that
  // fell behind fell further behind.
  size_t start = 0;
  for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos;) {
    const auto event =
        proto::DecodeTimed(std::string_view(pending).substr(start, nl - start));
    start = nl + 1;
    if (event) Handle(client, *event);
    if (!clients_.count(fd)) return;  // gone, with its buffer
  }
  pending.erase(0, start);
}

void Runner::Handle(Client& client, const proto::TimedEvent& timed) {
  const int64_t t = timed.device_ms;
  if (const auto* hello = std::get_if<proto::Hello>(&timed.event)) {
    client.pid = hello->pid;
    Program& p = ProgramOf(client.pid);
    p.path = hello->module;
    p.command_line = hello->command_line;
    Event(t, "start", &p, {{"cmdline", Json::Str(p.command_line)}});
    return;
  }
  if (client.pid == 0) return;
  Program& p = ProgramOf(client.pid);
  if (const auto* spawned = std::get_if<proto::Spawned>(&timed.event)) {
    ProgramOf(spawned->pid).spawned_by = p.pid;
  } else if (const auto* show = std::get_if<proto::Show>(&timed.event)) {
    OnShow(p, t, *show);
  } else if (const auto* text = std::get_if<proto::Text>(&timed.event)) {
    const std::string key =
        std::to_string(p.pid) + ":" + std::to_string(text->window);
    if (auto it = windows_.find(key); it != windows_.end()) {
      for (Control& c : it->second.controls) {
        if (c.id == text->control) c.text = text->text;
      }
      Redraw();
    }
    // One for every file an installation makes.
    if (journal_.IsOpen()) {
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
    const std::string key =
        std::to_string(p.pid) + ":" + std::to_string(close->window);
    if (auto it = windows_.find(key); it != windows_.end()) {
      it->second.open = false;
      Redraw();
    }
    Event(t, "close", &p, {{"window", Json::Str(close->title)}});
  } else if (std::holds_alternative<proto::Reboot>(timed.event)) {
    Event(t, "reboot", &p, {});
    if (options_.reboot_returns || restarted_) {
      Send(p.pid, proto::RestartReturned{});
    } else {
      Restart(p);
    }
  } else if (const auto* cut = std::get_if<proto::PowerCut>(&timed.event)) {
    PowerCut(p, t, *cut);
  } else if (const auto* exit = std::get_if<proto::Exit>(&timed.event)) {
    p.exit_reported = true;
    p.exit_code = exit->code;
  }
}

void Runner::OnShow(Program& p, int64_t t, const proto::Show& show) {
  const std::string hwnd = std::to_string(show.window);
  const std::string key = std::to_string(p.pid) + ":" + hwnd;
  ShownWindow& w = windows_[key];
  w = ShownWindow{p.pid,      hwnd, proto::KindName(show.kind),
                  show.title, {},   true};
  JsonFields texts;
  std::string buttons = "[";
  for (const proto::ShownControl& c : show.controls) {
    w.controls.push_back(Control{c.id, c.button, c.text});
    if (c.button) {
      buttons +=
          std::string(buttons.size() > 1 ? ", " : "") + Json::Str(c.text).text;
    } else {
      texts.push_back({std::to_string(c.id), Json::Str(c.text)});
    }
  }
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
}

void Runner::Redraw() {
  std::vector<const ShownWindow*> open;
  for (const std::string& key : shown_order_) {
    const ShownWindow& w = windows_.at(key);
    if (w.open && std::find(open.begin(), open.end(), &w) == open.end()) {
      open.push_back(&w);
    }
  }
  screen_.Draw(open);
}

ShownWindow* Runner::Foreground() {
  for (auto it = shown_order_.rbegin(); it != shown_order_.rend(); ++it) {
    auto w = windows_.find(*it);
    if (w != windows_.end() && w->second.open) return &w->second;
  }
  return nullptr;
}

void Runner::Deliver(const PendingInput& input) {
  ShownWindow* w = nullptr;
  if (input.window.empty()) {
    w = Foreground();
  } else if (auto it = windows_.find(input.window); it != windows_.end()) {
    w = &it->second;
  }
  if (!w || !w->open || restarted_) {
    if (!input.script.empty()) {
      Warn(input.script + " was never delivered: " +
           (restarted_ ? "the device had restarted" : "its window had closed"));
    }
    return;
  }
  Program& p = ProgramOf(w->pid);
  const int64_t now = device::DeviceNowMs();
  if (!input.key.empty()) {
    Event(now, "key", &p,
          {{"window", Json::Str(w->title)}, {"key", Json::Str(input.key)}});
    Send(p.pid, proto::Key{std::stoull(w->hwnd),
                           input.key == "enter" ? proto::KeyName::kEnter
                                                : proto::KeyName::kEscape});
    return;
  }
  for (const Control& c : w->controls) {
    if (c.button && c.text == input.button) {
      Event(now, "press", &p,
            {{"window", Json::Str(w->title)}, {"button", Json::Str(c.text)}});
      Send(p.pid, proto::Press{std::stoull(w->hwnd), c.id});
      return;
    }
  }
}

void Runner::OnKeyboard() {
  const std::string key = keyboard_.Read();
  ShownWindow* w = Foreground();
  if (key.empty() || !w) return;
  if (key == "enter" || key == "escape") {
    pending_.push_back(PendingInput{0, "", key, "", ""});
    return;
  }
  int n = key[0] - '0';
  for (const Control& c : w->controls) {
    if (c.button && --n == 0) {
      pending_.push_back(PendingInput{0, std::to_string(w->pid) + ":" + w->hwnd,
                                      "", c.text, ""});
    }
  }
}

void Runner::Restart(Program& by) {
  restarted_ = true;
  restart_by_ = by.path;
  Event(device::DeviceNowMs(), "restart", nullptr,
        {{"by", Json::Str(by.path)}});
  screen_.Print("*** the device restarts ***");
  for (auto& [pid, p] : programs_) {
    if (!p.gone) {
      p.killed_by_restart = true;
      ::kill(pid, SIGKILL);
    }
  }
}

void Runner::PowerCut(Program& by, int64_t t, const proto::PowerCut& cut) {
  Event(t, "power-cut", &by,
        {{"call", Json::Int(cut.call)},
         {"op", Json::Str(cut.op)},
         {"path", Json::Str(cut.path)}});
  for (auto& [pid, p] : programs_) {
    if (!p.gone) {
      p.killed_by_restart = true;
      ::kill(pid, SIGKILL);
    }
  }
}

void Runner::ApplyStatus(Program& p, int status) {
  if (WIFEXITED(status)) p.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status) && !p.killed_by_restart && !p.killed_by_timeout) {
    p.signal = WTERMSIG(status);
  }
}

// The status of a zombie that is not the runner's child (its starter still
// runs), as waitpid would give it.
bool StatusFromProc(int pid, int* status) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int index = 3; rest >> field; ++index) {
    if (index == 52) {  // exit_code
      *status = std::atoi(field.c_str());
      return true;
    }
  }
  return false;
}

void Runner::ProcessGone(Program& p) {
  p.gone = true;
  if (p.pidfd >= 0) ::close(p.pidfd);
  p.pidfd = -1;
  int status = 0;
  if (::waitpid(p.pid, &status, WNOHANG) == p.pid ||
      StatusFromProc(p.pid, &status)) {
    ApplyStatus(p, status);
  }
}

void Runner::ProgramEnded(Program& p) {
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
  JsonFields fields;
  if (p.killed_by_restart) {
    fields = {{"code", Json::Raw("null")},
              {"by", Json::Str(power_.cut() ? "power-cut" : "restart")}};
  } else if (p.killed_by_timeout) {
    fields = {{"code", Json::Raw("null")}, {"by", Json::Str("timeout")}};
  } else if (p.signal) {
    fields = {{"code", Json::Raw("null")}, {"signal", Json::Int(p.signal)}};
  } else {
    fields = {{"code", Json::Int(p.exit_code)}};
  }
  Event(device::DeviceNowMs(), "exit", &p, fields);
}

void Runner::Reap() {
  // Programs whose starter has ended come to the runner to be reaped.
  // A program not heard of yet keeps its status until it is.
  int status;
  pid_t pid;
  while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
    auto it = programs_.find(pid);
    if (it == programs_.end()) {
      reaped_[pid] = status;
    } else if (!it->second.gone) {
      ApplyStatus(it->second, status);
      it->second.gone = true;
    }
  }
}

void Runner::Warn(const std::string& text) {
  warnings_.push_back(text);
  Event(device::DeviceNowMs(), "warning", nullptr, {{"text", Json::Str(text)}});
}

// Scripted input that never reached a window is the script's mistake or
// the program's; either way the run did not go as written.
void Runner::WarnUndelivered() {
  for (const PendingInput& input : pending_) {
    if (!input.script.empty()) {
      Warn(input.script + " was never delivered: the run ended first");
    }
  }
  pending_.clear();
  for (size_t i = 0; i < presses_.size(); ++i) {
    if (!used_[i]) {
      Warn(PressText(presses_[i]) +
           " was never delivered: no window showed the button " +
           presses_[i].button);
    }
  }
}

bool Runner::AllEnded() const {
  for (const auto& [pid, p] : programs_) {
    if (!p.ended) return false;
  }
  return clients_.empty();
}

void Runner::Loop() {
  enum Kind { kListen, kClient, kProcess, kKeys };
  const auto start = std::chrono::steady_clock::now();
  // After a round that read lines, programs' lines are left to gather for
  // a moment: waking for each of a busy program's lines took a CPU from
  // the program itself. Lines carry their own times, and everything else
  // (connections, ends, keys) is still watched meanwhile.
  bool gather = false;
  while (!AllEnded()) {
    std::vector<pollfd> fds;
    std::vector<std::pair<Kind, int>> what;
    auto watch = [&](int fd, Kind kind, int id) {
      fds.push_back({fd, POLLIN, 0});
      what.emplace_back(kind, id);
    };
    watch(listen_fd_, kListen, 0);
    if (!gather) {
      for (auto& [fd, client] : clients_) watch(fd, kClient, fd);
    }
    for (auto& [pid, p] : programs_) {
      if (!p.gone && p.pidfd >= 0) watch(p.pidfd, kProcess, pid);
    }
    if (keyboard_.fd() >= 0) watch(keyboard_.fd(), kKeys, 0);
    int64_t wait_ms = 250;
    const int64_t now = device::DeviceNowMs();
    for (const auto& input : pending_) {
      wait_ms = std::min<int64_t>(
          wait_ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                       device::RealDuration(input.due_ms - now))
                       .count());
    }
    if (gather) wait_ms = std::min<int64_t>(wait_ms, 1);
    // A round's events reach the file before the runner waits again, in
    // one write rather than one each.
    journal_.Flush();
    const int polled = ::poll(fds.data(), fds.size(),
                              static_cast<int>(std::max<int64_t>(wait_ms, 0)));

    bool any_gone = false;
    const bool gathering = gather;
    const size_t clients_before = clients_.size();
    gather = false;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const auto [kind, id] = what[i];
      if (kind == kListen) Accept();
      if (kind == kClient && clients_.count(id)) {
        ReadClient(clients_.at(id));
        gather = true;
      }
      if (kind == kProcess) {
        ProcessGone(programs_.at(id));
        any_gone = true;
      }
      if (kind == kKeys) OnKeyboard();
    }
    // Programs end through their pidfds; the reap of programs not heard of
    // yet (whose starter ended) waits for an end, a closed link or an idle
    // round, rather than costing a call every round of a busy program.
    if (any_gone || clients_.size() < clients_before ||
        (polled == 0 && !gathering)) {
      const size_t unknown_before = reaped_.size();
      Reap();
      any_gone = any_gone || reaped_.size() > unknown_before;
    }
    // A program's end is journalled after everything it said, which may
    // still wait unread (a loaded host can delay the runner past a
    // program's whole life).
    if (any_gone) Drain();
    for (auto& [pid, p] : programs_) {
      if (p.gone && !p.ended && !HasClient(pid)) ProgramEnded(p);
    }
    const int64_t at = device::DeviceNowMs();
    for (size_t k = 0; k < pending_.size();) {
      // A key waits for a window to take it.
      const bool ready =
          pending_[k].due_ms <= at &&
          (!pending_[k].window.empty() || Foreground() != nullptr);
      if (ready) {
        const PendingInput input = pending_[k];
        pending_.erase(pending_.begin() + static_cast<long>(k));
        Deliver(input);
      } else {
        ++k;
      }
    }
    if (options_.timeout_seconds > 0 &&
        std::chrono::steady_clock::now() - start >
            std::chrono::duration<double>(options_.timeout_seconds)) {
      timed_out_ = true;
      Event(device::DeviceNowMs(), "timeout", nullptr, {});
      for (auto& [pid, p] : programs_) {
        if (!p.gone) {
          p.killed_by_timeout = true;
          ::kill(pid, SIGKILL);
        }
      }
      for (auto& [pid, p] : programs_) {
        if (!p.ended) ProgramEnded(p);
      }
      return;
    }
  }
}

Outcome Runner::Summary() {
  RunFacts facts;
  facts.install = options_.install;
  facts.timed_out = timed_out_;
  facts.timeout_seconds = options_.timeout_seconds;
  facts.restarted = restarted_;
  facts.restart_by = restart_by_;
  facts.result_box = result_box_;
  for (const auto& [pid, p] : programs_) {
    if (p.spawned_by == first_pid_ && facts.handed_to.empty()) {
      facts.handed_to = p.path;
    }
    facts.programs.push_back(
        {p.path, pid == first_pid_, p.signal,
         !p.killed_by_restart && !p.killed_by_timeout && p.exit_code == 125});
  }
  Outcome outcome = DecideOutcome(facts);
  // A cut that was asked for is the outcome, whatever came before it.
  if (power_.cut()) outcome = Outcome{kExitOk, power_.Describe()};
  if (screen_.enabled()) std::printf("\n");
  std::printf("cedevice: %s\n", outcome.line.c_str());
  std::printf("programs:\n");
  for (const auto& [pid, p] : programs_) {
    std::string how =
        p.killed_by_restart
            ? (power_.cut() ? "ended by the power cut" : "ended by the restart")
        : p.killed_by_timeout ? "ended by the timeout"
        : p.signal ? "crashed (signal " + std::to_string(p.signal) + ")"
                   : "exit " + std::to_string(p.exit_code);
    std::printf("  %-28s pid %-7d %s\n", p.path.c_str(), pid, how.c_str());
  }
  if (!windows_.empty()) std::printf("windows, last texts:\n");
  for (const std::string& key : shown_order_) {
    const ShownWindow& w = windows_.at(key);
    std::string texts;
    for (const Control& c : w.controls) {
      if (c.button) continue;
      const std::string text = OneLineText(c.text);
      texts += (texts.empty() ? "" : " | ") + text;
    }
    std::printf(
        "  %s %s%s: \"%s\"\n", programs_[w.pid].path.c_str(), w.kind.c_str(),
        w.title.empty() ? "" : (" \"" + w.title + "\"").c_str(), texts.c_str());
  }
  if (!warnings_.empty()) std::printf("warnings:\n");
  for (const std::string& warning : warnings_) {
    std::printf("  %s\n", warning.c_str());
  }
  if (power_.armed() && !power_.cut()) {
    std::printf("%s\n", power_.Describe().c_str());
  }
  const auto changes = Compare(before_, TakeSnapshot(options_.root));
  std::printf("file-system changes:%s\n", changes.empty() ? " none" : "");
  for (const Change& c : changes) {
    std::printf("  %c %s (%llu bytes)\n", c.kind, c.path.c_str(),
                static_cast<unsigned long long>(c.size));
  }
  std::fflush(stdout);
  return outcome;
}

int Runner::Run(const std::string& program, const std::string& command_line) {
  std::string error;
  if (!options_.journal.empty() && !journal_.Open(options_.journal, &error)) {
    std::fprintf(stderr, "cedevice: %s\n", error.c_str());
    return 2;
  }
  std::string dir =
      (std::filesystem::temp_directory_path() / "cedevice-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    std::perror("cedevice: temporary folder");
    return 1;
  }
  socket_dir_ = dir;
  const std::string socket_path = dir + "/runner.sock";
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(),
               sizeof(address.sun_path) - 1);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address),
             sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    std::perror("cedevice: runner socket");
    return 1;
  }
  if (!power_.Arm(options_.power_cut, dir, &error)) {
    std::fprintf(stderr, "cedevice: %s\n", error.c_str());
    return 1;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string root = std::filesystem::absolute(options_.root).string();
  ::setenv(device::kDeviceRootEnv, root.c_str(), 1);
  ::setenv(device::kRunnerEnv, socket_path.c_str(), 1);
  ::setenv(device::kClockEnv, device::StartClock(options_.clock_scale).c_str(),
           1);
  if (options_.free_bytes) {
    ::setenv(device::kFreeBytesEnv,
             std::to_string(*options_.free_bytes).c_str(), 1);
  } else {
    ::unsetenv(device::kFreeBytesEnv);
  }
  for (const ScriptedKey& key : options_.keys) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", key.seconds);
    pending_.push_back(PendingInput{static_cast<int64_t>(key.seconds * 1000),
                                    "", key.key, "",
                                    "--key " + key.key + "@" + seconds});
  }
  before_ = TakeSnapshot(options_.root);
  int result = kExitFailed;
  if (Start(program, command_line)) {
    Loop();
    WarnUndelivered();
    if (power_.armed()) {
      Event(device::DeviceNowMs(), "power", nullptr,
            {{"calls", Json::Int(static_cast<int64_t>(power_.calls()))},
             {"cut", Json::Raw(power_.cut() ? "true" : "false")}});
    }
    result = Summary().exit_status;
  }
  ::close(listen_fd_);
  std::filesystem::remove_all(socket_dir_);
  return result;
}

}  // namespace

int RunDevice(const RunOptions& options, const std::string& program,
              const std::string& command_line) {
  Runner runner(options);
  return runner.Run(program, command_line);
}

}  // namespace cedevice
