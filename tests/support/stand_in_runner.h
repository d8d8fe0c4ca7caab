// A stand-in for cedevice's runner: a socket in a fresh folder, named in
// the environment for this process's runner link, and a thread that takes
// the one link and hands each line to the test, which may answer.
#ifndef SELFEXTRACT_TESTS_SUPPORT_STAND_IN_RUNNER_H_
#define SELFEXTRACT_TESTS_SUPPORT_STAND_IN_RUNNER_H_

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "device/runner_protocol.h"

namespace testing_support {

class StandInRunner {
 public:
  // Called on the runner's thread for each line; empty for a line that is
  // no event.
  using Handler =
      std::function<void(const std::optional<device::protocol::TimedEvent>&)>;

  // Listens; the program connects with device::ConnectRunner afterwards.
  explicit StandInRunner(Handler handler);
  ~StandInRunner();
  StandInRunner(const StandInRunner&) = delete;
  StandInRunner& operator=(const StandInRunner&) = delete;

  // To the program at the other end of the link.
  void Send(const device::protocol::RunnerEvent& event);

 private:
  void Serve();

  Handler handler_;
  std::string dir_;
  int listen_fd_ = -1;
  std::atomic<int> link_fd_{-1};
  std::thread thread_;
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SUPPORT_STAND_IN_RUNNER_H_
