// The runner link as the runner sees it: events from every thread of a
// program arrive in the order of their device times.
#include "device/runner_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "device/clock.h"
#include "support/temp_folder.h"

namespace {

class RunnerLinkTest : public testing_support::TempFolderTest {};

TEST_F(RunnerLinkTest, EventsOfAllThreadsArriveInTimeOrder) {
  const std::string path = dir_ + "/runner.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ::setenv(device::kRunnerEnv, path.c_str(), 1);
  device::StartClock(1000);  // fine device ticks, so reorderings show

  std::string error;
  ASSERT_TRUE(device::ConnectRunner("\\test.exe", "", &error)) << error;
  const int runner = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(runner, 0);

  const int kThreads = 4, kEvents = 3000;
  std::thread reader_thread;
  std::string received;
  reader_thread = std::thread([&] {
    char buffer[65536];
    size_t lines = 0;
    while (lines < 1 + kThreads * kEvents) {
      const ssize_t n = ::read(runner, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
      lines = 0;
      for (char c : received) lines += c == '\n';
    }
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([t] {
      for (int i = 0; i < kEvents; ++i) {
        device::SendEvent(device::protocol::Text{
            static_cast<device::protocol::WindowId>(t), "", i, ""});
      }
    });
  }
  for (auto& s : senders) s.join();
  reader_thread.join();
  ::close(runner);
  ::close(listener);

  long long last = -1;
  size_t count = 0, start = 0;
  for (size_t nl; (nl = received.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    const auto event = device::protocol::DecodeTimed(
        std::string_view(received).substr(start, nl - start));
    ASSERT_TRUE(event) << "event " << count << " is not one";
    const long long t = event->device_ms;
    ASSERT_GE(t, last) << "event " << count << " went out of time order";
    last = t;
    ++count;
  }
  EXPECT_EQ(count, static_cast<size_t>(1 + kThreads * kEvents));
}

}  // namespace
