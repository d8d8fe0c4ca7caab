// The stand-in runner over a Unix socket.
#include "support/stand_in_runner.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "device/runner_link.h"

namespace testing_support {

StandInRunner::StandInRunner(Handler handler) : handler_(std::move(handler)) {
  // mkdtemp fills in the XXXXXX in place, so `pattern` then holds the new folder's path.
  char pattern[] = "/tmp/selfextract-runner-XXXXXX";
  EXPECT_NE(::mkdtemp(pattern), nullptr);
  dir_ = pattern;
  const std::string path = dir_ + "/runner.sock";
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_GE(listen_fd_, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  // A backlog of one, for the single link that Serve accepts.
  EXPECT_EQ(::listen(listen_fd_, 1), 0);
  ::setenv(device::kRunnerEnv, path.c_str(), 1);
  // Started last, so Serve finds the socket already bound and listening.
  thread_ = std::thread([this] { Serve(); });
}

StandInRunner::~StandInRunner() {
  // Wakes the thread from its accept or read: the program's link stays.
  ::shutdown(listen_fd_, SHUT_RDWR);
  // shutdown, not close, wakes the thread while its descriptor stays valid. The descriptor is
  // closed only after join.
  if (const int fd = link_fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  thread_.join();
  if (const int fd = link_fd_.load(); fd >= 0) ::close(fd);
  ::close(listen_fd_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void StandInRunner::Send(const device::protocol::RunnerEvent& event) {
  const std::string line = device::protocol::EncodeRunnerEvent(event) + '\n';
  // Writes to the accepted link. Before a program has connected, link_fd_ is -1 and the write
  // fails the expectation.
  EXPECT_EQ(::write(link_fd_.load(), line.data(), line.size()),
            static_cast<ssize_t>(line.size()));
}

void StandInRunner::Serve() {
  const int fd = ::accept(listen_fd_, nullptr, nullptr);
  if (fd < 0) return;
  link_fd_ = fd;
  std::string buffer;
  char chunk[65536];
  // Appends each read and hands every complete line, without its line feed, to the handler. A
  // partial line is kept for the next read: reading "a\nb" passes "a" and keeps "b".
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
    buffer.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos;) {
      handler_(device::protocol::DecodeTimed(
          std::string_view(buffer).substr(start, nl - start)));
      start = nl + 1;
    }
    buffer.erase(0, start);
  }
}

}  // namespace testing_support
