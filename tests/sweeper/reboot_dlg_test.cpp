// CRebootDlg and its worker around the dialog's end: once the window is
// destroyed the worker neither posts nor asks for a restart, and a restart
// request in progress does not hold the dialog up. A stand-in runner on a
// socket answers the restart requests and counts them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/clock.h"
#include "device/runner_link.h"
#include "reboot_dlg.h"
#include "support/stand_in_runner.h"

namespace {

using namespace std::chrono_literals;

// Counts "reboot" events and answers each one when allowed to.
class RebootCounter {
 public:
  RebootCounter()
      : runner_([this](const auto& event) {
          if (event &&
              std::holds_alternative<device::protocol::Reboot>(event->event)) {
            OnReboot();
          }
        }) {
    std::string error;
    EXPECT_TRUE(device::ConnectRunner("\\Windows\\sweeper.exe", "", &error))
        << error;
  }

  int reboots() {
    std::lock_guard lock(mutex_);
    return reboots_;
  }
  bool WaitForReboots(int n, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return reboots_ >= n; });
  }
  // While held, restart requests get no answer.
  void Hold(bool hold) {
    std::lock_guard lock(mutex_);
    held_ = hold;
    if (!hold) {
      for (; owed_ > 0; --owed_) Answer();
    }
  }

 private:
  void Answer() { runner_.Send(device::protocol::RestartReturned{}); }
  void OnReboot() {
    std::lock_guard lock(mutex_);
    ++reboots_;
    changed_.notify_all();
    if (held_) {
      ++owed_;
    } else {
      Answer();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int reboots_ = 0;
  int owed_ = 0;
  bool held_ = false;
  testing_support::StandInRunner runner_;  // last: its thread uses the above
};

// The program's one runner link, for every test here.
RebootCounter& Runner() {
  static auto* runner = [] {
    device::StartClock(100);  // a device second is 10 ms
    return new RebootCounter();
  }();
  return *runner;
}

// The dialog, with its window handle shown to the test.
class TestDlg : public CRebootDlg {
 public:
  TestDlg(int seconds, bool close_at_once)
      : CRebootDlg(NULL, seconds), close_at_once_(close_at_once) {}
  BOOL OnInitDialog() override {
    // Before the base starts the worker, which may ask for the restart at
    // once: the test reads the handle as soon as the request arrives.
    window = m_hWnd;
    const BOOL result = CRebootDlg::OnInitDialog();
    if (close_at_once_) PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
    return result;
  }
  std::atomic<HWND> window{NULL};

 private:
  bool close_at_once_;
};

TEST(RebootDlgTest, NoRestartOnceTheWindowIsGone) {
  RebootCounter& runner = Runner();
  const int before = runner.reboots();
  // The object outlives its window by far more than the countdown.
  TestDlg dlg(1, true);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  device::SleepDevice(3000);
  EXPECT_EQ(runner.reboots(), before);
}

TEST(RebootDlgTest, ARestartInProgressDoesNotHoldTheDialogUp) {
  RebootCounter& runner = Runner();
  const int before = runner.reboots();
  runner.Hold(true);
  std::atomic<bool> ended{false};
  TestDlg* shown = nullptr;
  std::mutex mutex;
  std::condition_variable up;
  std::thread ui([&] {
    TestDlg dlg(0, false);  // the worker asks for the restart at once
    {
      std::lock_guard lock(mutex);
      shown = &dlg;
    }
    up.notify_all();
    dlg.DoModal();
    {
      std::lock_guard lock(mutex);
      shown = nullptr;
    }
    // Here the object goes too.
  });
  ASSERT_TRUE(runner.WaitForReboots(before + 1, 10s));
  HWND window = NULL;
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(up.wait_for(lock, 10s, [&] { return shown != nullptr; }));
    window = shown->window;
  }
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  std::thread watcher([&] {
    ui.join();
    ended = true;
  });
  for (int i = 0; i < 500 && !ended; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended) << "the dialog waited for the restart request";
  runner.Hold(false);
  watcher.join();
  EXPECT_EQ(runner.reboots(), before + 1);
}

}  // namespace
