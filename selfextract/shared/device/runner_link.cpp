// The runner link over a Unix stream socket.
#include "device/runner_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "device/clock.h"
#include "device/mutex.h"

namespace device {

namespace {

// Never destroyed: the link's reader thread outlives static destruction.
struct Link {
  Mutex mutex;  // also orders the sends
  int fd GUARDED_BY(mutex) = -1;
  std::function<void(const protocol::RunnerEvent&)> handler GUARDED_BY(mutex);
  CondVar answer;
  // A requester takes the next request number as its ticket and waits until the answer count
  // reaches it; the Reader increments the answers once per restart-returned line.
  int restart_requests GUARDED_BY(mutex) = 0;  // each waits for its answer
  int restart_answers GUARDED_BY(mutex) = 0;
  // Set by the Reader when the socket ends or fails, so that restart waiters stop waiting instead
  // of blocking forever.
  bool runner_gone GUARDED_BY(mutex) = false;
};
Link& TheLink() {
  static auto* link = new Link();
  return *link;
}

// Bytes collect in pending until a newline ends a line, so a line split across reads is decoded
// only once complete; lines that do not decode are dropped.
void Reader(int fd) {
  Link& link = TheLink();
  std::string pending;
  char buffer[4096];
  for (;;) {
    // A reader blocked in read() is woken each time the runner takes a
    // line this program sent (the socket's room to write changes); poll
    // for input alone sleeps through those.
    pollfd wanted{fd, POLLIN, 0};
    // A poll failure other than EINTR falls through to read, whose result then decides.
    if (::poll(&wanted, 1, -1) < 0 && errno == EINTR) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of file and negative an error; either ends the thread after waking every waiter.
    if (n <= 0) {
      MutexLock lock(&link.mutex);
      link.runner_gone = true;
      link.answer.SignalAll();
      return;
    }
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      const auto event =
          protocol::DecodeRunnerEvent(std::string_view(pending).substr(0, nl));
      pending.erase(0, nl + 1);
      if (!event) continue;
      std::function<void(const protocol::RunnerEvent&)> handler;
      {
        MutexLock lock(&link.mutex);
        if (std::holds_alternative<protocol::RestartReturned>(*event)) {
          ++link.restart_answers;
          link.answer.SignalAll();
          // Leaving the block here releases the lock; restart answers never reach the handler.
          continue;
        }
        handler = link.handler;
      }
      // The handler is copied under the lock and called outside it, so it can send events, which
      // take the same mutex, without deadlocking.
      if (handler) handler(*event);
    }
  }
}

}  // namespace

bool ConnectRunner(const std::string& module, const std::string& command_line,
                   std::string* error) {
  const char* path = std::getenv(kRunnerEnv);
  // No runner configured is not an error: HasRunner stays false and SendEvent drops everything.
  if (path == nullptr || *path == '\0') return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length must leave room for the terminating NUL that strcpy writes.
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
    Link& link = TheLink();
    MutexLock lock(&link.mutex);
    // The descriptor is published before the hello, so the hello is the first line the runner
    // reads and comes before any other event.
    link.fd = fd;
  }
  SendEvent(protocol::Hello{::getpid(), module, command_line});
  std::thread(Reader, fd).detach();
  return true;
}

bool HasRunner() {
  Link& link = TheLink();
  MutexLock lock(&link.mutex);
  return link.fd >= 0;
}

void SendEvent(const protocol::ProgramEvent& event) {
  Link& link = TheLink();
  // Stamped under the lock: events of different threads go out in the
  // order of their times.
  MutexLock lock(&link.mutex);
  if (link.fd < 0) return;
  const std::string line = protocol::EncodeTimed({DeviceNowMs(), event}) + '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE; a short send
    // loops on the rest of the line.
    const ssize_t n = ::send(link.fd, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void SetInputHandler(
    std::function<void(const protocol::RunnerEvent&)> handler) {
  Link& link = TheLink();
  MutexLock lock(&link.mutex);
  link.handler = std::move(handler);
}

void RequestRestart() {
  if (!HasRunner()) return;
  Link& link = TheLink();
  int ticket;
  {
    MutexLock lock(&link.mutex);
    ticket = ++link.restart_requests;
  }
  SendEvent(protocol::Reboot{});
  MutexLock lock(&link.mutex);
  // With tickets 1 and 2 outstanding, the first answer wakes both waiters but only ticket 1
  // leaves; the second answer releases ticket 2.
  while (link.restart_answers < ticket && !link.runner_gone) {
    link.answer.Wait(&link.mutex);
  }
}

}  // namespace device
