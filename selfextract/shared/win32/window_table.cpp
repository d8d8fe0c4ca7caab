// The table of live windows, under the lock that guards every window and
// message queue.
#include "win32/window_state.h"

namespace win32 {

namespace {

// Never destroyed, like the lock.
std::map<HWND, std::shared_ptr<Window>>& Windows() REQUIRES(WindowStateLock()) {
  static auto* windows = new std::map<HWND, std::shared_ptr<Window>>();
  return *windows;
}

}  // namespace

// Allocated once and never freed, so threads still running as the program ends can keep using it.
device::Mutex& WindowStateLock() {
  static auto* lock = new device::Mutex();
  return *lock;
}

std::shared_ptr<Window> NewWindow(WindowKind kind, HWND parent, int id,
                                  std::u16string text, DWORD style, RECT rect) {
  auto window = std::make_shared<Window>();
  window->kind = kind;
  window->owner = GetCurrentThreadId();
  window->parent = parent;
  window->id = id;
  window->text = std::move(text);
  window->style = style;
  window->rect = rect;
  return window;
}

HWND AddWindow(std::shared_ptr<Window> window) {
  // The HWND is the handle-table value, so windows and handles share one id space; the map below
  // holds the owning reference.
  HWND hwnd = reinterpret_cast<HWND>(AddHandle(HandleKind::kWindow, window));
  window->hwnd = hwnd;
  Windows()[hwnd] = std::move(window);
  return hwnd;
}

HWND AddControl(HWND parent, WindowKind kind, int id, std::u16string text,
                DWORD style, RECT rect) {
  HWND child =
      AddWindow(NewWindow(kind, parent, id, std::move(text), style, rect));
  // The parent must be a live window, as its lookup result is used without a check.
  FindWindowLocked(parent)->children.push_back(child);
  return child;
}

void RemoveWindow(HWND hwnd) {
  auto window = FindWindowLocked(hwnd);
  if (!window) return;
  // Children are removed depth first before their parent; Hide reports a Close only for top-level
  // windows.
  for (HWND child : window->children) RemoveWindow(child);
  Hide(*window);
  Windows().erase(hwnd);
  RemoveHandle(reinterpret_cast<HANDLE>(hwnd), HandleKind::kWindow);
  WakeAll();  // senders waiting on it give up
}

std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto it = Windows().find(hwnd);
  return it == Windows().end() ? nullptr : it->second;
}

std::shared_ptr<Window> WindowOrFailLocked(HWND hwnd) {
  auto window = FindWindowLocked(hwnd);
  // Sets the error that the API calls report for a bad window handle; otherwise the same as
  // FindWindowLocked.
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

const std::map<HWND, std::shared_ptr<Window>>& AllWindowsLocked() {
  return Windows();
}

HWND TopLevelOf(HWND hwnd) {
  // Walks parent links from the window itself up to the first dialog or message box, so a control
  // yields its dialog and a dialog itself; null when none is found.
  for (auto w = FindWindowLocked(hwnd); w; w = FindWindowLocked(w->parent)) {
    if (w->kind == WindowKind::kDialog || w->kind == WindowKind::kMessageBox) {
      return w->hwnd;
    }
  }
  return nullptr;
}

}  // namespace win32
