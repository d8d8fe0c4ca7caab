// Windows and dialogs: creation from the program's dialog templates, the
// built-in static, button and message-box behaviour, painting, and the
// report of every visible change to the runner (show, text, msgbox,
// close). Input from the runner arrives here as clicks and keys.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "device/runner_link.h"
#include "device/utf.h"
#include "win32/resource_table.h"
#include "win32/window_state.h"

namespace win32 {

namespace {

// Never destroyed: a program may end while its threads still use windows.
std::mutex& Mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::map<HWND, std::shared_ptr<Window>>& Windows() {
  static auto* windows = new std::map<HWND, std::shared_ptr<Window>>();
  return *windows;
}

const int kScreenWidth = 240, kScreenHeight = 320;

std::string Utf8(const std::u16string& text) {
  return device::Utf16ToUtf8Lossy(text);
}
std::string Number(uintptr_t n) { return std::to_string(n); }
std::string HwndText(HWND h) { return Number(reinterpret_cast<uintptr_t>(h)); }

// Lock held.
HWND AddWindow(std::shared_ptr<Window> window) {
  HWND hwnd = reinterpret_cast<HWND>(AddHandle(HandleKind::kWindow, window));
  window->hwnd = hwnd;
  Windows()[hwnd] = std::move(window);
  return hwnd;
}

HWND TopLevelOf(HWND hwnd) {
  for (auto w = FindWindowLocked(hwnd); w; w = FindWindowLocked(w->parent)) {
    if (w->kind == WindowKind::kDialog || w->kind == WindowKind::kMessageBox) {
      return w->hwnd;
    }
  }
  return nullptr;
}

void InjectInput(const device::Fields& fields) {
  if (fields.size() < 3) return;
  std::lock_guard lock(Mutex());
  HWND dialog =
      reinterpret_cast<HWND>(std::strtoull(fields[1].c_str(), nullptr, 10));
  auto window = FindWindowLocked(dialog);
  if (!window || !window->visible) return;
  MSG msg{dialog, 0, 0, 0, 0, {0, 0}};
  if (fields[0] == "press") {
    const int id = std::atoi(fields[2].c_str());
    msg.message = WM_COMMAND;
    msg.wParam = MAKEWPARAM(id, BN_CLICKED);
    for (HWND child : window->children) {
      if (auto c = FindWindowLocked(child); c && c->id == id) {
        msg.lParam = reinterpret_cast<LPARAM>(child);
      }
    }
  } else if (fields[0] == "key") {
    msg.message = WM_KEYDOWN;
    msg.wParam = fields[2] == "enter" ? VK_RETURN : VK_ESCAPE;
  } else {
    return;
  }
  QueueOf(window->owner)->input.push_back(msg);
  WakeOwner(*window);
}

// Makes a top-level window visible and tells the runner what it shows.
// Lock held.
void Show(Window& window) {
  static std::once_flag input_once;
  std::call_once(input_once, [] { device::SetInputHandler(InjectInput); });
  window.visible = true;
  device::Fields event = {
      "show", HwndText(window.hwnd),
      window.kind == WindowKind::kMessageBox ? "msgbox" : "dialog",
      std::to_string(window.id), Utf8(window.text)};
  for (HWND child : window.children) {
    auto c = FindWindowLocked(child);
    if (!c) continue;
    c->visible = (c->style & WS_VISIBLE) != 0;
    c->painted = c->text;
    c->invalid = false;
    event.insert(
        event.end(),
        {std::to_string(c->id),
         c->kind == WindowKind::kButton ? "button" : "static", Utf8(c->text)});
  }
  device::SendEvent(event);
}

void Hide(Window& window) {
  if (!window.visible) return;
  window.visible = false;
  // Only top-level windows come and go on the display.
  if (window.kind != WindowKind::kDialog &&
      window.kind != WindowKind::kMessageBox) {
    return;
  }
  device::SendEvent({"close", HwndText(window.hwnd), Utf8(window.text)});
}

// Paints a control: the runner hears of text that differs from what it
// last saw. Lock held.
void Paint(Window& window) {
  window.invalid = false;
  if (!window.visible || window.painted == window.text ||
      (window.kind != WindowKind::kStatic &&
       window.kind != WindowKind::kButton)) {
    return;
  }
  window.painted = window.text;
  auto top = FindWindowLocked(TopLevelOf(window.hwnd));
  device::SendEvent({"text", HwndText(top ? top->hwnd : nullptr),
                     top ? Utf8(top->text) : "", std::to_string(window.id),
                     Utf8(window.text)});
}

LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::unique_lock lock(Mutex());
  auto window = FindWindowLocked(hwnd);
  if (!window) return 0;
  switch (message) {
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      std::u16string value = text ? text : u"";
      if (value != window->text) {
        window->text = std::move(value);
        if (window->visible) Invalidate(*window);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      const size_t n = std::min<size_t>(window->text.size(), wParam - 1);
      window->text.copy(buffer, n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->text.size());
    case WM_SETICON: {
      HICON& slot = window->icons[wParam == ICON_BIG ? 1 : 0];
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_PAINT:
      Paint(*window);
      return 0;
    case WM_COMMAND:
      if (window->kind == WindowKind::kMessageBox) {
        window->ended = true;
        window->end_result = IDOK;
      }
      return 0;
    case WM_CLOSE:
      if (window->kind == WindowKind::kDialog) {
        lock.unlock();
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
      return 0;
    default:
      return 0;
  }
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

RECT FromDialogUnits(int x, int y, int cx, int cy, const RECT& origin) {
  // Two pixels per dialog unit, as the device's system font gives.
  return RECT{origin.left + 2 * x, origin.top + 2 * y,
              origin.left + 2 * (x + cx), origin.top + 2 * (y + cy)};
}

HWND AddControl(HWND parent, WindowKind kind, int id, std::u16string text,
                DWORD style, RECT rect) {
  HWND child =
      AddWindow(NewWindow(kind, parent, id, std::move(text), style, rect));
  FindWindowLocked(parent)->children.push_back(child);
  return child;
}

struct EnterTarget {
  int id = IDOK;
  HWND button = nullptr;
};

// The window value that a Set/GetWindowLongPtrW index names.
LONG_PTR* LongSlot(Window& window, int index) {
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

bool IsPushButton(const Window& control) {
  const DWORD type = control.style & BS_TYPEMASK;
  return control.kind == WindowKind::kButton &&
         (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Where the focus goes when a dialog opens: its first visible control that
// takes it.
HWND FirstTabStopLocked(const Window& dialog) {
  for (HWND child : dialog.children) {
    auto c = FindWindowLocked(child);
    if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE)) return child;
  }
  return nullptr;
}

// A push button with the focus is the default button, so Enter clicks it;
// otherwise Enter goes to the button marked default, or to IDOK.
EnterTarget EnterTargetLocked(const Window& dialog) {
  if (auto focused = FindWindowLocked(dialog.focus);
      focused && IsPushButton(*focused)) {
    return {focused->id, focused->hwnd};
  }
  for (HWND child : dialog.children) {
    auto c = FindWindowLocked(child);
    if (c && c->kind == WindowKind::kButton &&
        (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return {c->id, child};
    }
  }
  return {};
}

void RemoveLocked(HWND hwnd) {
  auto window = FindWindowLocked(hwnd);
  if (!window) return;
  for (HWND child : window->children) RemoveLocked(child);
  Hide(*window);
  Windows().erase(hwnd);
  RemoveHandle(reinterpret_cast<HANDLE>(hwnd), HandleKind::kWindow);
  WakeAll();  // senders waiting on it give up
}

}  // namespace

std::mutex& StateMutex() { return Mutex(); }

std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto it = Windows().find(hwnd);
  return it == Windows().end() ? nullptr : it->second;
}

std::shared_ptr<Window> WindowOrFailLocked(HWND hwnd) {
  auto window = FindWindowLocked(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

const std::map<HWND, std::shared_ptr<Window>>& AllWindowsLocked() {
  return Windows();
}

bool HasSystemProcedure(const Window& window) {
  return window.dialog_proc == nullptr && (window.kind == WindowKind::kStatic ||
                                           window.kind == WindowKind::kButton);
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    std::lock_guard lock(Mutex());
    auto window = FindWindowLocked(hwnd);
    if (!window) return 0;
    proc = window->dialog_proc;
  }
  if (proc) {
    if (const INT_PTR handled = proc(hwnd, message, wParam, lParam)) {
      if (message == WM_INITDIALOG) return handled;
      std::lock_guard lock(Mutex());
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

HWND WINAPI CreateDialogParamW(HINSTANCE, LPCWSTR lpTemplateName,
                               HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  const win32::DialogTemplate* t = win32::FindDialogTemplate(
      LOWORD(reinterpret_cast<ULONG_PTR>(lpTemplateName)));
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HWND dialog;
  {
    std::lock_guard lock(win32::Mutex());
    const RECT frame = win32::FromDialogUnits(t->x, t->y, t->cx, t->cy, RECT{});
    auto window = win32::NewWindow(WindowKind::kDialog, hWndParent, t->id,
                                   t->title, t->style, frame);
    window->dialog_proc = lpDialogFunc;
    dialog = win32::AddWindow(window);
    for (const auto& c : t->controls) {
      std::u16string cls = c.window_class;
      const bool button = device::EqualsIgnoreCase(cls, u"Button");
      win32::AddControl(
          dialog, button ? WindowKind::kButton : WindowKind::kStatic, c.id,
          c.text, c.style, win32::FromDialogUnits(c.x, c.y, c.cx, c.cy, frame));
    }
  }
  const bool set_focus =
      win32::CallWindow(dialog, WM_INITDIALOG, 0, dwInitParam) != 0;
  std::lock_guard lock(win32::Mutex());
  auto window = FindWindowLocked(dialog);
  if (window && set_focus) window->focus = win32::FirstTabStopLocked(*window);
  if (window && (window->style & WS_VISIBLE) && !window->ended) {
    win32::Show(*window);
  }
  return dialog;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  std::lock_guard lock(win32::Mutex());
  auto window = win32::WindowOrFailLocked(hDlg);
  if (!window) return FALSE;
  window->ended = true;
  window->end_result = nResult;
  win32::Hide(*window);
  win32::WakeOwner(*window);
  return TRUE;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  {
    std::lock_guard lock(win32::Mutex());
    if (!win32::WindowOrFailLocked(hWnd)) return FALSE;
  }
  win32::CallWindow(hWnd, WM_DESTROY, 0, 0);
  std::lock_guard lock(win32::Mutex());
  win32::RemoveLocked(hWnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  std::lock_guard lock(win32::Mutex());
  return FindWindowLocked(hWnd) != nullptr;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  std::lock_guard lock(win32::Mutex());
  if (auto window = FindWindowLocked(hDlg)) {
    for (HWND child : window->children) {
      if (auto c = FindWindowLocked(child); c && c->id == nIDDlgItem)
        return child;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString,
                            int cchMax) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item) {
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString))
             ? TRUE
             : FALSE;
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (nMaxCount <= 0) return 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT,
                                       static_cast<WPARAM>(nMaxCount),
                                       reinterpret_cast<LPARAM>(lpString)));
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  std::vector<HWND> dirty;
  {
    std::lock_guard lock(win32::Mutex());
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
  std::lock_guard lock(win32::Mutex());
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
  std::lock_guard lock(win32::Mutex());
  auto window = FindWindowLocked(hWnd);
  if (!window || !lpRect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *lpRect = window->rect;
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy,
                         UINT uFlags) {
  std::lock_guard lock(win32::Mutex());
  auto window = win32::WindowOrFailLocked(hWnd);
  if (!window) return FALSE;
  RECT& r = window->rect;
  const LONG width = (uFlags & SWP_NOSIZE) ? r.right - r.left : cx;
  const LONG height = (uFlags & SWP_NOSIZE) ? r.bottom - r.top : cy;
  r = RECT{X, Y, X + width, Y + height};
  return TRUE;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  std::lock_guard lock(win32::Mutex());
  auto window = win32::WindowOrFailLocked(hWnd);
  LONG_PTR* slot = window ? win32::LongSlot(*window, nIndex) : nullptr;
  if (!slot) return 0;
  const LONG_PTR previous = *slot;
  *slot = dwNewLong;
  return previous;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  std::lock_guard lock(win32::Mutex());
  auto window = win32::WindowOrFailLocked(hWnd);
  LONG_PTR* slot = window ? win32::LongSlot(*window, nIndex) : nullptr;
  return slot ? *slot : 0;
}

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
  if (!lpMsg->hwnd) return FALSE;
  win32::EnterTarget enter;
  {
    std::lock_guard lock(win32::Mutex());
    if (win32::TopLevelOf(lpMsg->hwnd) != hDlg) return FALSE;
    if (auto dialog = FindWindowLocked(hDlg)) {
      enter = win32::EnterTargetLocked(*dialog);
    }
  }
  if (lpMsg->message == WM_KEYDOWN && lpMsg->wParam == VK_RETURN) {
    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(enter.id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(enter.button));
    return TRUE;
  }
  if (lpMsg->message == WM_KEYDOWN && lpMsg->wParam == VK_ESCAPE) {
    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
  }
  DispatchMessageW(lpMsg);
  return TRUE;
}

int WINAPI MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT) {
  const std::u16string text = lpText ? lpText : u"";
  const std::u16string caption = lpCaption ? lpCaption : u"Error";
  if (!device::HasRunner()) {
    // Nobody could press OK: the box is shown on standard error and taken
    // as confirmed.
    std::fprintf(stderr, "[%s] %s\n", win32::Utf8(caption).c_str(),
                 win32::Utf8(text).c_str());
    return IDOK;
  }
  HWND box;
  {
    std::lock_guard lock(win32::Mutex());
    const RECT frame{20, 100, 220, 200};
    auto window = win32::NewWindow(WindowKind::kMessageBox, nullptr, 0, caption,
                                   WS_POPUP | WS_VISIBLE | WS_CAPTION, frame);
    box = win32::AddWindow(window);
    win32::AddControl(box, WindowKind::kStatic, 0xFFFF, text,
                      WS_CHILD | WS_VISIBLE, RECT{30, 110, 210, 170});
    win32::AddControl(box, WindowKind::kButton, IDOK, u"OK",
                      WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
                      RECT{90, 175, 150, 195});
    device::SendEvent({"msgbox", win32::HwndText(box), win32::Utf8(caption),
                       win32::Utf8(text)});
    win32::Show(*window);
  }
  int result = 0;
  for (;;) {
    {
      std::lock_guard lock(win32::Mutex());
      auto window = FindWindowLocked(box);
      if (!window || window->ended) {
        result = window ? static_cast<int>(window->end_result) : 0;
        break;
      }
    }
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
      break;
    }
    if (!IsDialogMessageW(box, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  DestroyWindow(box);
  return result;
}
