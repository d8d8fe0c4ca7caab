// The state behind windows and messages: every window with its owner
// thread, and every thread's message queue. One lock guards it all; window
// and dialog procedures always run without it.
#ifndef SELFEXTRACT_WIN32_WINDOW_STATE_H_
#define SELFEXTRACT_WIN32_WINDOW_STATE_H_

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/internal.h"

namespace win32 {

struct ThreadQueue;

// A message sent from another thread, waiting for its owner to handle it.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::condition_variable wake;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit = false;
  int quit_code = 0;
  // The thread waits in its message retrieval, where it would answer a
  // sent message before anything else.
  bool idle = false;
  // Messages to its controls that other threads are answering for it
  // meanwhile; it stays in its wait until they are done.
  int held = 0;
  // Woken while held, it waits for the last of them to finish.
  bool awaiting_release = false;
  // A control of its was invalidated while held: the answering thread
  // usually paints it straight after (UpdateWindow), so the owner is woken
  // to paint only a little later, and only if it is still to be painted.
  bool paint_deferred = false;
  bool wake_scheduled = false;
};

struct Timer {
  UINT_PTR id;
  int64_t period_ms;
  int64_t due_ms;
};

enum class WindowKind { kDesktop, kDialog, kMessageBox, kStatic, kButton };

struct Window : HandleObject {
  HWND hwnd = nullptr;
  WindowKind kind = WindowKind::kStatic;
  DWORD owner = 0;  // thread id
  HWND parent = nullptr;
  int id = 0;              // control id, or the dialog template's id
  std::u16string text;     // title or control text
  std::u16string painted;  // the text last reported as painted
  DWORD style = 0;
  RECT rect{};
  DLGPROC dialog_proc = nullptr;
  LONG_PTR user_data = 0, dialog_user = 0, message_result = 0;
  std::vector<HWND> children;
  HWND focus = nullptr;  // a dialog's control that has the focus
  std::vector<Timer> timers;
  bool visible = false;
  bool invalid = false;
  bool ended = false;
  INT_PTR end_result = 0;
  HICON icons[2] = {nullptr, nullptr};
};

std::mutex& StateMutex();
// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread);
// Null for a handle that names no live window. Call with the lock held.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
// The same, setting ERROR_INVALID_WINDOW_HANDLE for a dead handle.
std::shared_ptr<Window> WindowOrFailLocked(HWND hwnd);
// Every live window, for the paint and timer scans. Lock held.
const std::map<HWND, std::shared_ptr<Window>>& AllWindowsLocked();

// Whether only the system's own handling runs for the window's messages:
// a control, with no program procedure. Lock held.
bool HasSystemProcedure(const Window& window);
// Calls the window's procedure (dialog procedure and default handling).
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs, on the owner thread, the messages other threads sent to it.
// Called with the lock held, which it releases while a procedure runs.
void ServeSentMessages(std::unique_lock<std::mutex>& lock,
                       const std::shared_ptr<ThreadQueue>& queue);
// Wakes the thread that owns `window`, or every waiting thread. Lock held.
void WakeOwner(const Window& window);
// Marks `window` to be painted and lets its owner know. Lock held.
void Invalidate(Window& window);
// SendMessageW without settling what this thread owes (SettleOwnedPaint):
// UpdateWindow's own paints settle it. Lock not held.
LRESULT SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The end of a message answered for an idle owner. Lock held.
void ReleaseOwner(const std::shared_ptr<ThreadQueue>& queue);
void WakeAll();

}  // namespace win32

#endif  // SELFEXTRACT_WIN32_WINDOW_STATE_H_
