// The supervision loop over a Unix socket, process file descriptors and
// the terminal.
#include "cedevice/supervisor.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "cedevice/interrupt.h"
#include "device/clock.h"

namespace cedevice {

namespace {

int PidfdOpen(int pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

ProcessEnd EndOf(int status) {
  ProcessEnd end;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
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

// NO_COLOR (set, not empty) or TERM=dumb: plain text, no cursor movement.
bool PlainTerminal() {
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return (no_color && *no_color) || (term && std::string(term) == "dumb");
}

}  // namespace

Supervisor::Supervisor(const PowerSwitch* power, Journal* journal)
    : power_(power),
      journal_(journal),
      screen_(::isatty(STDOUT_FILENO) != 0, PlainTerminal()) {}

Supervisor::~Supervisor() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

bool Supervisor::Listen(const std::string& socket_path, std::string* error) {
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(),
               sizeof(address.sun_path) - 1);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address),
             sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    *error = std::string("runner socket: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int64_t Supervisor::Now() { return device::DeviceNowMs(); }

bool Supervisor::Track(int pid, std::optional<ProcessEnd>* end) {
  if (auto it = reaped_.find(pid); it != reaped_.end()) {
    // Its end came before the runner heard of it.
    *end = EndOf(it->second);
    reaped_.erase(it);
    return false;
  }
  const int pidfd = PidfdOpen(pid);
  if (pidfd < 0) return false;
  pidfds_[pid] = pidfd;
  return true;
}

void Supervisor::Kill(int pid) { ::kill(pid, SIGKILL); }

void Supervisor::Send(int pid, const device::protocol::RunnerEvent& event) {
  const std::string line = device::protocol::EncodeRunnerEvent(event) + '\n';
  for (auto& [fd, link] : links_) {
    if (link.pid == pid) {
      if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) {
        // The program is going; its end is seen elsewhere.
      }
      return;
    }
  }
}

void Supervisor::Record(int64_t device_ms, const std::string& event,
                        const JsonFields& fields) {
  journal_->Write(device_ms, event, fields);
}

void Supervisor::Draw(const std::vector<const ShownWindow*>& open) {
  screen_.Draw(open);
}

void Supervisor::Notice(const std::string& line) { screen_.Print(line); }

void Supervisor::Accept() {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) links_[fd] = Link{fd, 0, {}};
}

void Supervisor::Drain() {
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
    for (const auto& [fd, link] : links_) fds.push_back(fd);
    for (int fd : fds) {
      pollfd c{fd, POLLIN, 0};
      if (links_.count(fd) && ::poll(&c, 1, 0) > 0) {
        Read(links_.at(fd));
        progress = true;
      }
    }
  }
}

bool Supervisor::HasLink(int pid) const {
  for (const auto& [fd, link] : links_) {
    if (link.pid == pid) return true;
  }
  return false;
}

void Supervisor::Read(Link& link) {
  // Room for all the lines that gather between two reads of a busy
  // program: a smaller read left them waiting, and the program's sends
  // then waited for room.
  char buffer[65536];
  const ssize_t n = ::read(link.fd, buffer, sizeof buffer);
  if (n <= 0) {
    ::close(link.fd);
    links_.erase(link.fd);
    return;
  }
  const int fd = link.fd;
  std::string& pending = link.buffer;
  pending.append(buffer, static_cast<size_t>(n));
  // The lines are taken from the front and cut off once at the end: one
  // cut per line moved the rest of a big batch each time, so a runner that
  // fell behind fell further behind.
  size_t start = 0;
  for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos;) {
    const auto event = device::protocol::DecodeTimed(
        std::string_view(pending).substr(start, nl - start));
    start = nl + 1;
    if (event) session_->OnEvent(&link.pid, *event);
    if (!links_.count(fd)) return;  // gone, with its buffer
  }
  pending.erase(0, start);
}

void Supervisor::ProcessGone(int pid) {
  if (auto it = pidfds_.find(pid); it != pidfds_.end()) {
    ::close(it->second);
    pidfds_.erase(it);
  }
  int status = 0;
  std::optional<ProcessEnd> end;
  if (::waitpid(pid, &status, WNOHANG) == pid || StatusFromProc(pid, &status)) {
    end = EndOf(status);
  }
  session_->ProcessGone(pid, end);
}

void Supervisor::Reap() {
  // Programs whose starter has ended come to the runner to be reaped.
  // A program not heard of yet keeps its status until it is.
  int status;
  pid_t pid;
  while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
    if (!session_->Knows(pid)) {
      reaped_[pid] = status;
    } else if (!session_->programs().at(pid).gone) {
      if (auto it = pidfds_.find(pid); it != pidfds_.end()) {
        ::close(it->second);
        pidfds_.erase(it);
      }
      session_->ProcessGone(pid, EndOf(status));
    }
  }
}

void Supervisor::Run(Session* session, double timeout_seconds) {
  session_ = session;
  enum Kind { kListen, kLink, kProcess, kKeys };
  const auto start = std::chrono::steady_clock::now();
  // After a round that read lines, programs' lines are left to gather for
  // a moment: waking for each of a busy program's lines took a CPU from
  // the program itself. Lines carry their own times, and everything else
  // (connections, ends, keys) is still watched meanwhile.
  bool gather = false;
  while (!session->AllEnded() || !links_.empty()) {
    if (const int signal = InterruptSignal()) {
      // What the programs said so far belongs in the journal.
      Drain();
      session->Interrupt(signal, SignalName(signal));
      // The killed programs are gone before cedevice is: nothing of the
      // device runs on after it.
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(2);
      for (auto& [pid, pidfd] : pidfds_) {
        pollfd p{pidfd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        ::waitpid(pid, nullptr, WNOHANG);
      }
      return;
    }
    std::vector<pollfd> fds;
    std::vector<std::pair<Kind, int>> what;
    auto watch = [&](int fd, Kind kind, int id) {
      fds.push_back({fd, POLLIN, 0});
      what.emplace_back(kind, id);
    };
    watch(listen_fd_, kListen, 0);
    if (!gather) {
      for (auto& [fd, link] : links_) watch(fd, kLink, fd);
    }
    for (auto& [pid, pidfd] : pidfds_) watch(pidfd, kProcess, pid);
    if (keyboard_.fd() >= 0) watch(keyboard_.fd(), kKeys, 0);
    int64_t wait_ms = 250;
    if (const auto due = session->NextDue()) {
      wait_ms = std::min<int64_t>(
          wait_ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                       device::RealDuration(*due - Now()))
                       .count());
    }
    if (gather) wait_ms = std::min<int64_t>(wait_ms, 1);
    // A round's events reach the file before the runner waits again, in
    // one write rather than one each.
    journal_->Flush();
    const int polled = ::poll(fds.data(), fds.size(),
                              static_cast<int>(std::max<int64_t>(wait_ms, 0)));

    bool any_gone = false;
    const bool gathering = gather;
    const size_t links_before = links_.size();
    gather = false;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const auto [kind, id] = what[i];
      if (kind == kListen) Accept();
      if (kind == kLink && links_.count(id)) {
        Read(links_.at(id));
        gather = true;
      }
      if (kind == kProcess && pidfds_.count(id)) {
        ProcessGone(id);
        any_gone = true;
      }
      if (kind == kKeys) session->OnKey(keyboard_.Read());
    }
    // Programs end through their pidfds; the reap of programs not heard of
    // yet (whose starter ended) waits for an end, a closed link or an idle
    // round, rather than costing a call every round of a busy program.
    if (any_gone || links_.size() < links_before ||
        (polled == 0 && !gathering)) {
      const size_t unknown_before = reaped_.size();
      Reap();
      any_gone = any_gone || reaped_.size() > unknown_before;
    }
    // A program's end is journalled after everything it said, which may
    // still wait unread (a loaded host can delay the runner past a
    // program's whole life).
    if (any_gone) Drain();
    session->EndGone([this](int pid) { return HasLink(pid); });
    session->DeliverDue();
    if (timeout_seconds > 0 &&
        std::chrono::steady_clock::now() - start >
            std::chrono::duration<double>(timeout_seconds)) {
      session->TimeOut();
      return;
    }
  }
}

}  // namespace cedevice
