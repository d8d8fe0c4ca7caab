// Message queues: sent messages first, then posted ones in order, then
// input; WM_QUIT when nothing is posted; WM_PAINT and WM_TIMER only when
// nothing else waits, timers coalesced. Timers and waits follow the device
// clock.
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "device/clock.h"
#include "win32/fault_plan.h"
#include "win32/window_state.h"

namespace win32 {

namespace {

// Never destroyed: a program may end while its threads still wait here.
std::map<DWORD, std::shared_ptr<ThreadQueue>>& Queues()
    REQUIRES(WindowStateLock()) {
  static auto* queues = new std::map<DWORD, std::shared_ptr<ThreadQueue>>();
  return *queues;
}

std::atomic<DWORD> g_next_thread_id{1};
thread_local DWORD t_thread_id = 0;

// The thread's queue if it has one; none is made for it.
ThreadQueue* ExistingQueue(DWORD thread) REQUIRES(WindowStateLock()) {
  auto it = Queues().find(thread);
  return it == Queues().end() ? nullptr : it->second.get();
}

// A window of the thread's that is to be painted, or null.
HWND InvalidWindow(DWORD thread) REQUIRES(WindowStateLock()) {
  for (const auto& [hwnd, window] : AllWindowsLocked()) {
    if (window->owner == thread && window->visible && window->invalid) {
      return hwnd;
    }
  }
  return nullptr;
}

// Finds the paint or timer message this thread has due, if any.
bool IdleMessage(DWORD thread, bool remove, MSG* msg, int64_t* next_due)
    REQUIRES(WindowStateLock()) {
  if (HWND hwnd = InvalidWindow(thread)) {
    *msg = MSG{hwnd, WM_PAINT, 0, 0, 0, {0, 0}};
    return true;
  }
  const int64_t now = device::DeviceNowMs();
  for (const auto& [hwnd, window] : AllWindowsLocked()) {
    if (window->owner != thread) continue;
    for (Timer& timer : window->timers) {
      if (timer.due_ms <= now) {
        *msg =
            MSG{hwnd, WM_TIMER, timer.id, 0, static_cast<DWORD>(now), {0, 0}};
        if (remove) timer.due_ms = now + timer.period_ms;  // expirations merge
        return true;
      }
      *next_due = std::min(*next_due, timer.due_ms);
    }
  }
  return false;
}

// The next message for the calling thread; false when none waits and
// `wait` is false.
bool Retrieve(MSG* msg, bool remove, bool wait) {
  const DWORD self = GetCurrentThreadId();
  device::MutexLock lock(&WindowStateLock());
  auto queue = QueueOf(self);
  for (;;) {
    ServeSentMessages(queue);
    std::deque<MSG>* ready = !queue->posted.empty()  ? &queue->posted
                             : !queue->input.empty() ? &queue->input
                                                     : nullptr;
    if (ready) {
      *msg = ready->front();
      if (remove) ready->pop_front();
      return true;
    }
    if (queue->quit) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quit_code),
                 0,       0,       {0, 0}};
      if (remove) queue->quit = false;
      return true;
    }
    int64_t next_due = INT64_MAX;
    if (IdleMessage(self, remove, msg, &next_due)) return true;
    if (!wait) return false;
    queue->idle = true;
    if (next_due == INT64_MAX) {
      queue->wake.Wait(&WindowStateLock());
    } else {
      queue->wake.WaitFor(
          &WindowStateLock(),
          device::RealDuration(next_due - device::DeviceNowMs()));
    }
    while (queue->held > 0) {
      queue->awaiting_release = true;
      queue->wake.Wait(&WindowStateLock());
    }
    queue->awaiting_release = false;
    queue->idle = false;
  }
}

// How long an owner's paint waits for the thread that invalidated its
// control to paint it instead.
constexpr auto kPaintGrace = std::chrono::microseconds(250);

struct DeferredWake {
  std::chrono::steady_clock::time_point due;
  std::shared_ptr<ThreadQueue> queue;
};

// Never destroyed, like the queues: the waker may outlive main.
std::deque<DeferredWake>& DeferredWakes() REQUIRES(WindowStateLock()) {
  static auto* wakes = new std::deque<DeferredWake>();
  return *wakes;
}
device::CondVar& WakerSignal() {
  static auto* signal = new device::CondVar();
  return *signal;
}

// Wakes, when their grace is over, the owners whose controls are still to
// be painted. Deadlines come in order, as the grace is fixed.
void RunWaker() {
  device::MutexLock lock(&WindowStateLock());
  auto& wakes = DeferredWakes();
  for (;;) {
    if (wakes.empty()) {
      WakerSignal().Wait(&WindowStateLock());
      continue;
    }
    if (std::chrono::steady_clock::now() < wakes.front().due) {
      WakerSignal().WaitUntil(&WindowStateLock(), wakes.front().due);
      continue;
    }
    DeferredWake wake = std::move(wakes.front());
    wakes.pop_front();
    wake.queue->wake_scheduled = false;
    if (InvalidWindow(wake.queue->thread)) wake.queue->wake.SignalAll();
  }
}

// False when there is no waker: the owner is then woken at once.
bool ScheduleWake(const std::shared_ptr<ThreadQueue>& queue)
    REQUIRES(WindowStateLock()) {
  if (queue->wake_scheduled) return true;
  static const bool running = [] {
    try {
      std::thread(RunWaker).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }();
  if (!running) return false;
  queue->wake_scheduled = true;
  auto& wakes = DeferredWakes();
  wakes.push_back(
      DeferredWake{std::chrono::steady_clock::now() + kPaintGrace, queue});
  if (wakes.size() == 1) WakerSignal().Signal();
  return true;
}

}  // namespace

void Invalidate(Window& window) {
  window.invalid = true;
  // A held owner is woken, if need be, when the last hold ends.
  if (ThreadQueue* queue = ExistingQueue(window.owner); queue && queue->held) {
    queue->paint_deferred = true;
  } else {
    WakeOwner(window);
  }
}

// The owner of a control this thread changed and has not painted yet.
thread_local std::shared_ptr<ThreadQueue> t_owed_paint;

void ReleaseOwner(const std::shared_ptr<ThreadQueue>& queue) {
  if (--queue->held > 0) return;
  if (queue->awaiting_release) {
    queue->wake.SignalAll();
  } else if (queue->paint_deferred) {
    t_owed_paint = queue;
  }
  queue->paint_deferred = false;
}

void SettleOwnedPaint() {
  if (!t_owed_paint) return;
  std::shared_ptr<ThreadQueue> queue = std::move(t_owed_paint);
  device::MutexLock lock(&WindowStateLock());
  if (InvalidWindow(queue->thread) && !ScheduleWake(queue)) {
    queue->wake.SignalAll();
  }
}

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
  auto& queue = Queues()[thread];
  if (!queue) queue = std::make_shared<ThreadQueue>(thread);
  return queue;
}

void WakeOwner(const Window& window) {
  if (ThreadQueue* queue = ExistingQueue(window.owner)) {
    queue->wake.SignalAll();
  }
}

void WakeAll() {
  for (auto& [thread, queue] : Queues()) queue->wake.SignalAll();
}

void ServeSentMessages(const std::shared_ptr<ThreadQueue>& queue) {
  while (!queue->sent.empty()) {
    auto sent = queue->sent.front();
    queue->sent.pop_front();
    WindowStateLock().Unlock();
    const LRESULT result =
        CallWindow(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    WindowStateLock().Lock();
    sent->result = result;
    sent->done = true;
    sent->sender->wake.SignalAll();
  }
}

}  // namespace win32

using win32::WindowStateLock;

DWORD WINAPI GetCurrentThreadId(void) {
  if (win32::t_thread_id == 0) win32::t_thread_id = win32::g_next_thread_id++;
  return win32::t_thread_id;
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND, UINT, UINT) {
  win32::SettleOwnedPaint();
  win32::Retrieve(lpMsg, /*remove=*/true, /*wait=*/true);
  return lpMsg->message != WM_QUIT;
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND, UINT, UINT, UINT wRemoveMsg) {
  win32::SettleOwnedPaint();
  return win32::Retrieve(lpMsg, (wRemoveMsg & PM_REMOVE) != 0, false);
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (lpMsg->hwnd == nullptr) return 0;
  return win32::CallWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam,
                           lpMsg->lParam);
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  win32::SettleOwnedPaint();
  return win32::SendToWindow(hWnd, Msg, wParam, lParam);
}

namespace win32 {

LRESULT SendToWindow(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  device::MutexLock lock(&WindowStateLock());
  auto window = win32::WindowOrFailLocked(hWnd);
  if (!window) return 0;
  const DWORD self = GetCurrentThreadId();
  if (window->owner == self) {
    lock.Unlock();
    return win32::CallWindow(hWnd, Msg, wParam, lParam);
  }
  // Another thread's window: its owner handles the message inside its own
  // message retrieval, while this thread waits and serves what others send
  // to it meanwhile.
  auto owner_queue = win32::QueueOf(window->owner);
  if (owner_queue->idle && owner_queue->sent.empty() &&
      win32::HasSystemProcedure(*window)) {
    // The owner waits with nothing before this message, and no program
    // code would run for it: answering it here, with the owner held in its
    // wait, is what the owner would do, without two thread switches.
    ++owner_queue->held;
    lock.Unlock();
    const LRESULT result = win32::CallWindow(hWnd, Msg, wParam, lParam);
    lock.Lock();
    win32::ReleaseOwner(owner_queue);
    return result;
  }
  auto self_queue = win32::QueueOf(self);
  auto sent = std::make_shared<win32::SentMessage>(
      win32::SentMessage{hWnd, Msg, wParam, lParam, self_queue});
  owner_queue->sent.push_back(sent);
  win32::WakeOwner(*window);
  while (!sent->done) {
    win32::ServeSentMessages(self_queue);
    if (sent->done) break;
    if (!win32::FindWindowLocked(hWnd)) return 0;  // destroyed meanwhile
    self_queue->wake.Wait(&WindowStateLock());
  }
  return sent->result;
}

}  // namespace win32

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  win32::SettleOwnedPaint();
  device::MutexLock lock(&WindowStateLock());
  DWORD thread = GetCurrentThreadId();
  if (hWnd != nullptr) {
    auto window = win32::WindowOrFailLocked(hWnd);
    if (!window) return FALSE;
    thread = window->owner;
  }
  auto queue = win32::QueueOf(thread);
  queue->posted.push_back(MSG{hWnd,
                              Msg,
                              wParam,
                              lParam,
                              static_cast<DWORD>(device::DeviceNowMs()),
                              {0, 0}});
  queue->wake.SignalAll();
  return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
  device::MutexLock lock(&WindowStateLock());
  auto queue = win32::QueueOf(GetCurrentThreadId());
  queue->quit = true;
  queue->quit_code = nExitCode;
  queue->wake.SignalAll();
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse,
                         TIMERPROC) {
  if (win32::ShouldFail("SetTimer")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  device::MutexLock lock(&WindowStateLock());
  auto window = win32::WindowOrFailLocked(hWnd);
  if (!window) return 0;
  const int64_t due = device::DeviceNowMs() + uElapse;
  for (auto& timer : window->timers) {
    if (timer.id == nIDEvent) {
      timer = win32::Timer{nIDEvent, uElapse, due};
      win32::WakeOwner(*window);
      return nIDEvent;
    }
  }
  window->timers.push_back(win32::Timer{nIDEvent, uElapse, due});
  win32::WakeOwner(*window);
  return nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  device::MutexLock lock(&WindowStateLock());
  auto window = win32::WindowOrFailLocked(hWnd);
  if (!window) return FALSE;
  for (auto it = window->timers.begin(); it != window->timers.end(); ++it) {
    if (it->id == uIDEvent) {
      window->timers.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}
