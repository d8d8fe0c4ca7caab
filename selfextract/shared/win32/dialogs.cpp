// Dialogs: creation from the program's dialog templates, their controls,
// the keyboard's default and cancel buttons, and the message box.
#include <cstdio>

#include "device/runner_link.h"
#include "device/utf.h"
#include "win32/resource_table.h"
#include "win32/window_state.h"

namespace win32 {

namespace {

// For example x = 10 and cx = 50 on an origin at left 0 give left 20 and right 120; controls pass
// the dialog's frame as origin, so their rectangles share the dialog's coordinates.
RECT FromDialogUnits(int x, int y, int cx, int cy, const RECT& origin) {
  // Two pixels per dialog unit, as the device's system font gives.
  return RECT{origin.left + 2 * x, origin.top + 2 * y,
              origin.left + 2 * (x + cx), origin.top + 2 * (y + cy)};
}

struct EnterTarget {
  // With no focused push button and no default one, Enter reports IDOK with a null button handle.
  int id = IDOK;
  HWND button = nullptr;
};

bool IsPushButton(const Window& control) REQUIRES(WindowStateLock()) {
  // BS_TYPEMASK keeps only the button type, so check boxes and radio buttons are not push buttons.
  const DWORD type = control.style & BS_TYPEMASK;
  return control.kind == WindowKind::kButton &&
         (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Where the focus goes when a dialog opens: its first visible control that
// takes it.
HWND FirstTabStop(const Window& dialog) REQUIRES(WindowStateLock()) {
  for (HWND child : dialog.children) {
    auto c = FindWindowLocked(child);
    if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE)) return child;
  }
  return nullptr;
}

// A push button with the focus is the default button, so Enter clicks it;
// otherwise Enter goes to the button marked default, or to IDOK.
EnterTarget EnterTargetOf(const Window& dialog) REQUIRES(WindowStateLock()) {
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

}  // namespace

}  // namespace win32

using win32::FindWindowLocked;
using win32::Window;
using win32::WindowKind;
using win32::WindowStateLock;

HWND WINAPI CreateDialogParamW(HINSTANCE, LPCWSTR lpTemplateName,
                               HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  // Only the low word of the template pointer is used, so templates are found by numeric id.
  const win32::DialogTemplate* t = win32::FindDialogTemplate(
      LOWORD(reinterpret_cast<ULONG_PTR>(lpTemplateName)));
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HWND dialog;
  {
    // The lock is released before WM_INITDIALOG because the dialog procedure may call functions
    // here, such as GetDlgItem, that take it.
    device::MutexLock lock(&WindowStateLock());
    const RECT frame = win32::FromDialogUnits(t->x, t->y, t->cx, t->cy, RECT{});
    auto window = win32::NewWindow(WindowKind::kDialog, hWndParent, t->id,
                                   t->title, t->style, frame);
    window->dialog_proc = lpDialogFunc;
    dialog = win32::AddWindow(window);
    for (const auto& c : t->controls) {
      std::u16string cls = c.window_class;
      // Any class other than Button, compared without case, becomes a static control.
      const bool button = device::EqualsIgnoreCase(cls, u"Button");
      win32::AddControl(
          dialog, button ? WindowKind::kButton : WindowKind::kStatic, c.id,
          c.text, c.style, win32::FromDialogUnits(c.x, c.y, c.cx, c.cy, frame));
    }
  }
  // A nonzero answer to WM_INITDIALOG asks for the focus to go to the first tab stop.
  const bool set_focus =
      win32::CallWindow(dialog, WM_INITDIALOG, 0, dwInitParam) != 0;
  device::MutexLock lock(&WindowStateLock());
  // The dialog is looked up again because it may be gone after its procedure ran; one that ended
  // itself during WM_INITDIALOG is never shown.
  auto window = FindWindowLocked(dialog);
  if (window && set_focus) window->focus = win32::FirstTabStop(*window);
  if (window && (window->style & WS_VISIBLE) && !window->ended) {
    win32::Show(*window);
  }
  return dialog;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  device::MutexLock lock(&WindowStateLock());
  auto window = win32::WindowOrFailLocked(hDlg);
  if (!window) return FALSE;
  // The dialog is hidden, not destroyed: the ended flag and the result stay for whoever waits on
  // it, such as the loop in MessageBoxW.
  window->ended = true;
  window->end_result = nResult;
  win32::Hide(*window);
  win32::WakeOwner(*window);
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  device::MutexLock lock(&WindowStateLock());
  if (auto window = FindWindowLocked(hDlg)) {
    // Only direct children are searched, and the first with the id wins; an unknown dialog and a
    // missing id both report ERROR_INVALID_WINDOW_HANDLE.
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
    // The buffer is emptied when it has room, so a caller reading it sees an empty string.
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
  // Messages with no window, posted to the thread, are left to the caller.
  if (!lpMsg->hwnd) return FALSE;
  win32::EnterTarget enter;
  {
    device::MutexLock lock(&WindowStateLock());
    // Only messages whose top-level window is hDlg are claimed; the Enter target is found under
    // the lock, and the lock is released before SendMessageW runs the dialog procedure.
    if (win32::TopLevelOf(lpMsg->hwnd) != hDlg) return FALSE;
    if (auto dialog = FindWindowLocked(hDlg)) {
      enter = win32::EnterTargetOf(*dialog);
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
  // Every other message of the dialog is dispatched here and TRUE is returned, so the caller skips
  // its own TranslateMessage and DispatchMessageW.
  DispatchMessageW(lpMsg);
  return TRUE;
}

int WINAPI MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT) {
  const std::u16string text = lpText ? lpText : u"";
  const std::u16string caption = lpCaption ? lpCaption : u"Error";
  if (!device::HasRunner()) {
    // Nobody could press OK: the box is shown on standard error and taken
    // as confirmed.
    std::fprintf(stderr, "[%s] %s\n", device::Utf16ToUtf8Lossy(caption).c_str(),
                 device::Utf16ToUtf8Lossy(text).c_str());
    return IDOK;
  }
  HWND box;
  {
    device::MutexLock lock(&WindowStateLock());
    // The frame is in fixed pixels; the OK button spans 90 to 150, centred on the frame's midpoint
    // of 120.
    const RECT frame{20, 100, 220, 200};
    auto window = win32::NewWindow(WindowKind::kMessageBox, nullptr, 0, caption,
                                   WS_POPUP | WS_VISIBLE | WS_CAPTION, frame);
    box = win32::AddWindow(window);
    win32::AddControl(box, WindowKind::kStatic, 0xFFFF, text,
                      WS_CHILD | WS_VISIBLE, RECT{30, 110, 210, 170});
    win32::AddControl(box, WindowKind::kButton, IDOK, u"OK",
                      WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
                      RECT{90, 175, 150, 195});
    win32::ReportMessageBox(box, caption, text);
    win32::Show(*window);
  }
  int result = 0;
  // The ended state is checked before each wait, so a box ended from a nested call leaves at once;
  // a box that has vanished gives 0.
  for (;;) {
    {
      device::MutexLock lock(&WindowStateLock());
      auto window = FindWindowLocked(box);
      if (!window || window->ended) {
        result = window ? static_cast<int>(window->end_result) : 0;
        break;
      }
    }
    MSG msg;
    // On WM_QUIT the quit is posted again so the caller's own loop also stops; the result stays 0.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
      break;
    }
    // Messages for other windows are not claimed and go through the normal translate and dispatch.
    if (!IsDialogMessageW(box, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The box is destroyed on every exit from the loop.
  DestroyWindow(box);
  return result;
}
