// The state behind windows and messages: every window with its owner
// thread, and every thread's message queue, shared by the files that
// implement windows, dialogs, messages and the reports to the runner. One
// lock guards it all; window and dialog procedures always run without it.
#ifndef SELFEXTRACT_WIN32_WINDOW_STATE_H_
#define SELFEXTRACT_WIN32_WINDOW_STATE_H_

#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/mutex.h"
#include "win32/internal.h"

namespace win32 {

// The lock of every window and queue. Never destroyed: a program may end
// while its threads still use windows.
device::Mutex& WindowStateLock();

struct ThreadQueue;

// A message sent from another thread, waiting for its owner to handle it.
// What the sender asks is fixed when it is queued.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::shared_ptr<ThreadQueue> sender;
  LRESULT result GUARDED_BY(WindowStateLock()) = 0;
  bool done GUARDED_BY(WindowStateLock()) = false;
};

struct ThreadQueue {
  explicit ThreadQueue(DWORD owner) : thread(owner) {}

  const DWORD thread;
  device::CondVar wake;
  std::deque<std::shared_ptr<SentMessage>> sent GUARDED_BY(WindowStateLock());
  std::deque<MSG> posted GUARDED_BY(WindowStateLock());
  std::deque<MSG> input GUARDED_BY(WindowStateLock());
  bool quit GUARDED_BY(WindowStateLock()) = false;
  int quit_code GUARDED_BY(WindowStateLock()) = 0;
  // The thread waits in its message retrieval, where it would answer a
  // sent message before anything else.
  bool idle GUARDED_BY(WindowStateLock()) = false;
  // Messages to its controls that other threads are answering for it
  // meanwhile; it stays in its wait until they are done.
  int held GUARDED_BY(WindowStateLock()) = 0;
  // Woken while held, it waits for the last of them to finish.
  bool awaiting_release GUARDED_BY(WindowStateLock()) = false;
  // A control of its was invalidated while held: the answering thread
  // usually paints it straight after (UpdateWindow), so the owner is woken
  // to paint only a little later, and only if it is still to be painted.
  bool paint_deferred GUARDED_BY(WindowStateLock()) = false;
  bool wake_scheduled GUARDED_BY(WindowStateLock()) = false;
};

struct Timer {
  UINT_PTR id;
  int64_t period_ms;
  int64_t due_ms;
};

enum class WindowKind { kDesktop, kDialog, kMessageBox, kStatic, kButton };

struct Window : HandleObject {
  HWND hwnd GUARDED_BY(WindowStateLock()) = nullptr;
  WindowKind kind GUARDED_BY(WindowStateLock()) = WindowKind::kStatic;
  DWORD owner GUARDED_BY(WindowStateLock()) = 0;  // thread id
  HWND parent GUARDED_BY(WindowStateLock()) = nullptr;
  // The control's id, or the dialog template's.
  int id GUARDED_BY(WindowStateLock()) = 0;
  // The title, or the control's text.
  std::u16string text GUARDED_BY(WindowStateLock());
  // The text last reported as painted.
  std::u16string painted GUARDED_BY(WindowStateLock());
  DWORD style GUARDED_BY(WindowStateLock()) = 0;
  RECT rect GUARDED_BY(WindowStateLock()){};
  DLGPROC dialog_proc GUARDED_BY(WindowStateLock()) = nullptr;
  LONG_PTR user_data GUARDED_BY(WindowStateLock()) = 0;
  LONG_PTR dialog_user GUARDED_BY(WindowStateLock()) = 0;
  LONG_PTR message_result GUARDED_BY(WindowStateLock()) = 0;
  std::vector<HWND> children GUARDED_BY(WindowStateLock());
  // A dialog's control that has the focus.
  HWND focus GUARDED_BY(WindowStateLock()) = nullptr;
  std::vector<Timer> timers GUARDED_BY(WindowStateLock());
  bool visible GUARDED_BY(WindowStateLock()) = false;
  bool invalid GUARDED_BY(WindowStateLock()) = false;
  bool ended GUARDED_BY(WindowStateLock()) = false;
  INT_PTR end_result GUARDED_BY(WindowStateLock()) = 0;
  HICON icons[2] GUARDED_BY(WindowStateLock()) = {nullptr, nullptr};
};

// The window table (window_table.cpp).

// A new window owned by the calling thread, not yet in the table.
std::shared_ptr<Window> NewWindow(WindowKind kind, HWND parent, int id,
                                  std::u16string text, DWORD style, RECT rect)
    REQUIRES(WindowStateLock());
HWND AddWindow(std::shared_ptr<Window> window) REQUIRES(WindowStateLock());
// A control of `parent`, added to the table and to its children.
HWND AddControl(HWND parent, WindowKind kind, int id, std::u16string text,
                DWORD style, RECT rect) REQUIRES(WindowStateLock());
// Takes a window and its controls off the display and out of the table.
void RemoveWindow(HWND hwnd) REQUIRES(WindowStateLock());
// Null for a handle that names no live window.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd) REQUIRES(WindowStateLock());
// The same, setting ERROR_INVALID_WINDOW_HANDLE for a dead handle.
std::shared_ptr<Window> WindowOrFailLocked(HWND hwnd)
    REQUIRES(WindowStateLock());
// Every live window, for the paint and timer scans.
const std::map<HWND, std::shared_ptr<Window>>& AllWindowsLocked()
    REQUIRES(WindowStateLock());
// The dialog or message box that `hwnd` is, or is a control of.
HWND TopLevelOf(HWND hwnd) REQUIRES(WindowStateLock());

// Window procedures (windows.cpp).

// Whether only the system's own handling runs for the window's messages:
// a control, with no program procedure.
bool HasSystemProcedure(const Window& window) REQUIRES(WindowStateLock());
// Calls the window's procedure (dialog procedure and default handling).
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    EXCLUDES(WindowStateLock());

// What the runner sees (window_reports.cpp).

// Makes a top-level window visible and tells the runner what it shows.
void Show(Window& window) REQUIRES(WindowStateLock());
// Takes a window off the display; the runner hears of top-level ones.
void Hide(Window& window) REQUIRES(WindowStateLock());
// Paints a control: the runner hears of text that differs from what it
// last saw.
void Paint(Window& window) REQUIRES(WindowStateLock());
// Tells the runner of a message box before it shows.
void ReportMessageBox(HWND box, const std::u16string& caption,
                      const std::u16string& text) REQUIRES(WindowStateLock());

// Messages (messages.cpp).

// The thread's queue, made on first use.
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) REQUIRES(WindowStateLock());
// Runs, on the owner thread, the messages other threads sent to it. Lets
// go of the lock while a procedure runs.
void ServeSentMessages(const std::shared_ptr<ThreadQueue>& queue)
    REQUIRES(WindowStateLock());
// Wakes the thread that owns `window`, if it has a queue to wait on.
void WakeOwner(const Window& window) REQUIRES(WindowStateLock());
// Wakes every thread waiting on its queue.
void WakeAll() REQUIRES(WindowStateLock());
// Marks `window` to be painted and lets its owner know.
void Invalidate(Window& window) REQUIRES(WindowStateLock());
// SendMessageW without settling what this thread owes (SettleOwnedPaint):
// UpdateWindow's own paints settle it.
LRESULT SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    EXCLUDES(WindowStateLock());
// The end of a message answered for an idle owner.
void ReleaseOwner(const std::shared_ptr<ThreadQueue>& queue)
    REQUIRES(WindowStateLock());

}  // namespace win32

#endif  // SELFEXTRACT_WIN32_WINDOW_STATE_H_
