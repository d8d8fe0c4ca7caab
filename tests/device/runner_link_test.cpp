// The runner link as the runner sees it: events from every thread of a
// program arrive in the order of their device times.
#include "device/runner_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/clock.h"
#include "support/stand_in_runner.h"

namespace {

TEST(RunnerLinkTest, EventsOfAllThreadsArriveInTimeOrder) {
  const int kThreads = 4, kEvents = 3000;
  const size_t kAll = 1 + kThreads * kEvents;  // with the hello
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::optional<device::protocol::TimedEvent>> received;
  testing_support::StandInRunner runner([&](const auto& event) {
    std::lock_guard lock(mutex);
    received.push_back(event);
    arrived.notify_all();
  });
  device::StartClock(1000);  // fine device ticks, so reorderings show

  std::string error;
  ASSERT_TRUE(device::ConnectRunner("\\test.exe", "", &error)) << error;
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
  std::unique_lock lock(mutex);
  arrived.wait_for(lock, std::chrono::seconds(60),
                   [&] { return received.size() >= kAll; });

  long long last = -1;
  size_t count = 0;
  for (const auto& event : received) {
    ASSERT_TRUE(event) << "event " << count << " is not one";
    const long long t = event->device_ms;
    ASSERT_GE(t, last) << "event " << count << " went out of time order";
    last = t;
    ++count;
  }
  EXPECT_EQ(count, kAll);
}

}  // namespace
