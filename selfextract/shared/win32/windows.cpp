// Windows: the built-in handling of a window's messages (text, icons,
// paint, the message box's button, closing), calling a window's procedure,
// and the calls on a window's text, place, values and life.
#include "win32/window_state.h"

namespace win32 {

namespace {

// The desktop window's rect, built once by GetDesktopWindow below.
const int kScreenWidth = 240, kScreenHeight = 320;

// Runs with WindowStateLock held for the whole message and answers 0 for an unknown handle and for
// any message it does not handle.
LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  device::MutexLock lock(&WindowStateLock());
  auto window = FindWindowLocked(hwnd);
  if (!window) return 0;
  switch (message) {
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      // A null text pointer sets the text to empty.
      std::u16string value = text ? text : u"";
      // Only a real change marks a visible window for repaint, so setting the same text again
      // causes no repaint.
      if (value != window->text) {
        window->text = std::move(value);
        if (window->visible) Invalidate(*window);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      // wParam is the buffer's capacity including the terminator; 0 returns at once, which keeps
      // wParam - 1 from wrapping around.
      if (!buffer || wParam == 0) return 0;
      // With the text "Hello" (5) and wParam 4, n is 3: "Hel" is copied, buffer[3] gets the
      // terminator and 3 is returned.
      const size_t n = std::min<size_t>(window->text.size(), wParam - 1);
      window->text.copy(buffer, n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      // The count excludes the terminator, so a caller needs one more unit of buffer for
      // WM_GETTEXT.
      return static_cast<LRESULT>(window->text.size());
    case WM_SETICON: {
      // ICON_BIG goes into slot 1 and any other wParam into slot 0; the icon that was there is
      // returned.
      HICON& slot = window->icons[wParam == ICON_BIG ? 1 : 0];
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_PAINT:
      // Paint is called while the lock is still held.
      Paint(*window);
      return 0;
    case WM_COMMAND:
      // Any WM_COMMAND ends a message box with IDOK, whichever control sent it.
      if (window->kind == WindowKind::kMessageBox) {
        window->ended = true;
        window->end_result = IDOK;
      }
      return 0;
    case WM_CLOSE:
      // A dialog's close becomes a click on IDCANCEL. The lock is released first, since the
      // handling the sent message reaches may take WindowStateLock again, as CallWindow and
      // DefaultProc do.
      if (window->kind == WindowKind::kDialog) {
        lock.Unlock();
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
      return 0;
    default:
      return 0;
  }
}

// The window value that a Set/GetWindowLongPtrW index names.
LONG_PTR* LongSlot(Window& window, int index) REQUIRES(WindowStateLock()) {
  // The returned pointer points into the window, so the caller must keep holding the lock while it
  // uses it.
  switch (index) {
    case GWLP_USERDATA:
      return &window.user_data;
    case DWLP_USER:
      return &window.dialog_user;
    case DWLP_MSGRESULT:
      return &window.message_result;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

}  // namespace

bool HasSystemProcedure(const Window& window) {
  // True only for static and button windows that have no dialog procedure.
  return window.dialog_proc == nullptr && (window.kind == WindowKind::kStatic ||
                                           window.kind == WindowKind::kButton);
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The procedure is copied under the lock and then called without it, so that it can call
  // functions here that take the lock.
  DLGPROC proc = nullptr;
  {
    device::MutexLock lock(&WindowStateLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) return 0;
    proc = window->dialog_proc;
  }
  if (proc) {
    // A nonzero return means the procedure handled the message. A zero return, or a window without
    // a procedure, falls through to DefaultProc.
    if (const INT_PTR handled = proc(hwnd, message, wParam, lParam)) {
      // For WM_INITDIALOG the procedure's own value is the result. For other messages the result
      // is what it stored under DWLP_MSGRESULT, read again under the lock, or 0 if the window has
      // gone meanwhile.
      if (message == WM_INITDIALOG) return handled;
      device::MutexLock lock(&WindowStateLock());
      auto window = FindWindowLocked(hwnd);
      return window ? window->message_result : 0;
    }
  }
  return DefaultProc(hwnd, message, wParam, lParam);
}

}  // namespace win32

using win32::FindWindowLocked;
using win32::Window;
using win32::WindowKind;
using win32::WindowStateLock;

BOOL WINAPI DestroyWindow(HWND hWnd) {
  {
    device::MutexLock lock(&WindowStateLock());
    if (!win32::WindowOrFailLocked(hWnd)) return FALSE;
  }
  // WM_DESTROY is delivered while the window still exists and the lock is free, so its handler can
  // still query and change the window. Only after that is the window removed.
  win32::CallWindow(hWnd, WM_DESTROY, 0, 0);
  device::MutexLock lock(&WindowStateLock());
  win32::RemoveWindow(hWnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  device::MutexLock lock(&WindowStateLock());
  return FindWindowLocked(hWnd) != nullptr;
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  // IsWindow takes the lock and releases it before SendMessageW runs.
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString))
             ? TRUE
             : FALSE;
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  // A non-positive count returns 0 without sending, so the cast to WPARAM never sees a negative
  // value.
  if (nMaxCount <= 0) return 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT,
                                       static_cast<WPARAM>(nMaxCount),
                                       reinterpret_cast<LPARAM>(lpString)));
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  // The windows that need painting are collected under the lock and painted after it is released.
  // Only the window and its direct children are checked.
  std::vector<HWND> dirty;
  {
    device::MutexLock lock(&WindowStateLock());
    auto window = win32::WindowOrFailLocked(hWnd);
    if (!window) return FALSE;
    if (window->invalid) dirty.push_back(hWnd);
    for (HWND child : window->children) {
      if (auto c = FindWindowLocked(child); c && c->invalid)
        dirty.push_back(child);
    }
  }
  // Painted by the owner thread now; a caller on another thread waits.
  for (HWND h : dirty) win32::SendToWindow(h, WM_PAINT, 0, 0);
  win32::SettleOwnedPaint();
  return TRUE;
}

HWND WINAPI GetDesktopWindow(void) {
  device::MutexLock lock(&WindowStateLock());
  // The desktop window is made on the first call only. The check runs under the lock, so two
  // threads cannot both make it.
  static HWND desktop = nullptr;
  if (!desktop) {
    auto window = std::make_shared<Window>();
    window->kind = WindowKind::kDesktop;
    window->rect = RECT{0, 0, win32::kScreenWidth, win32::kScreenHeight};
    window->visible = true;
    desktop = win32::AddWindow(window);
  }
  return desktop;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  device::MutexLock lock(&WindowStateLock());
  auto window = FindWindowLocked(hWnd);
  // A null rect pointer gets the same error as a bad handle.
  if (!window || !lpRect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *lpRect = window->rect;
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy,
                         UINT uFlags) {
  device::MutexLock lock(&WindowStateLock());
  auto window = win32::WindowOrFailLocked(hWnd);
  if (!window) return FALSE;
  RECT& r = window->rect;
  // The insert-after argument and every flag except SWP_NOSIZE are ignored, so the window always
  // moves. For example, rect {10,10,110,60} with SWP_NOSIZE, X=0 and Y=5 becomes {0,5,100,55}.
  const LONG width = (uFlags & SWP_NOSIZE) ? r.right - r.left : cx;
  const LONG height = (uFlags & SWP_NOSIZE) ? r.bottom - r.top : cy;
  r = RECT{X, Y, X + width, Y + height};
  return TRUE;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  device::MutexLock lock(&WindowStateLock());
  auto window = win32::WindowOrFailLocked(hWnd);
  // An unknown handle or index returns 0, which is also what a slot holding 0 returns.
  LONG_PTR* slot = window ? win32::LongSlot(*window, nIndex) : nullptr;
  if (!slot) return 0;
  const LONG_PTR previous = *slot;
  *slot = dwNewLong;
  return previous;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  device::MutexLock lock(&WindowStateLock());
  auto window = win32::WindowOrFailLocked(hWnd);
  LONG_PTR* slot = window ? win32::LongSlot(*window, nIndex) : nullptr;
  return slot ? *slot : 0;
}
