// The runner link over a Unix stream socket.
#include "device/runner_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "device/clock.h"

namespace device {

namespace {

// Never destroyed: the link's reader thread outlives static destruction.
struct Link {
  std::mutex mutex;  // guards sending and the state below
  int fd = -1;
  std::function<void(const Fields&)> handler;
  std::condition_variable answer;
  int restart_requests = 0;  // each request waits for its own answer
  int restart_answers = 0;
  bool runner_gone = false;
};
Link& L() {
  static auto* link = new Link();
  return *link;
}

void Reader(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    // A reader blocked in read() is woken each time the runner takes a
    // line this program sent (the socket's room to write changes); poll
    // for input alone sleeps through those.
    pollfd wanted{fd, POLLIN, 0};
    if (::poll(&wanted, 1, -1) < 0 && errno == EINTR) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::lock_guard lock(L().mutex);
      L().runner_gone = true;
      L().answer.notify_all();
      return;
    }
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      const Fields fields = DecodeLine(pending.substr(0, nl));
      pending.erase(0, nl + 1);
      if (fields.empty()) continue;
      std::function<void(const Fields&)> handler;
      {
        std::lock_guard lock(L().mutex);
        if (fields[0] == "restart-returned") {
          ++L().restart_answers;
          L().answer.notify_all();
          continue;
        }
        handler = L().handler;
      }
      if (handler) handler(fields);
    }
  }
}

}  // namespace

std::string EncodeLine(const Fields& fields) {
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
  return line + '\n';
}

Fields DecodeLine(const std::string& line) {
  Fields fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool ConnectRunner(const std::string& module, const std::string& command_line,
                   std::string* error) {
  const char* path = std::getenv(kRunnerEnv);
  if (path == nullptr || *path == '\0') return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof(address.sun_path)) {
    *error = std::string(kRunnerEnv) + " is too long";
    return false;
  }
  std::strcpy(address.sun_path, path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address),
                          sizeof address) != 0) {
    *error = std::string("cannot reach the runner at ") + path + ": " +
             std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  {
    std::lock_guard lock(L().mutex);
    L().fd = fd;
  }
  SendEvent({"hello", std::to_string(::getpid()), module, command_line});
  std::thread(Reader, fd).detach();
  return true;
}

bool HasRunner() {
  std::lock_guard lock(L().mutex);
  return L().fd >= 0;
}

void SendEvent(const Fields& fields) {
  Fields stamped = fields;
  // Stamped under the lock: events of different threads go out in the
  // order of their times.
  std::lock_guard lock(L().mutex);
  if (L().fd < 0) return;
  stamped.insert(stamped.begin() + 1, std::to_string(DeviceNowMs()));
  const std::string line = EncodeLine(stamped);
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::send(L().fd, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void SetInputHandler(std::function<void(const Fields&)> handler) {
  std::lock_guard lock(L().mutex);
  L().handler = std::move(handler);
}

void RequestRestart() {
  if (!HasRunner()) return;
  int ticket;
  {
    std::lock_guard lock(L().mutex);
    ticket = ++L().restart_requests;
  }
  SendEvent({"reboot"});
  std::unique_lock lock(L().mutex);
  L().answer.wait(lock, [ticket] {
    return L().restart_answers >= ticket || L().runner_gone;
  });
}

}  // namespace device
