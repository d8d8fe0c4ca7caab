// CCmdTarget and CWnd: message maps and the window calls.
#include "afx/afxwin.h"

namespace {

// The message being handled on this thread, for CWnd::Default.
struct CurrentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
thread_local CurrentMessage t_current{};

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
  return GetThisMessageMap();
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* pResult) {
  // Saved and restored around the dispatch because a handler may send a message that re-enters
  // this method on the same thread.
  const CurrentMessage saved = t_current;
  t_current = CurrentMessage{m_hWnd, message, wParam, lParam};
  BOOL handled = FALSE;
  // Walks from the most derived map toward its bases, and the first matching entry found wins. The
  // root map has no base getter, which ends the walk.
  for (const AFX_MSGMAP* map = GetMessageMap(); map && !handled;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    // Each entry list ends with an entry whose call is null.
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfnCall; ++e) {
      if (e->nMessage != message) continue;
      // Command entries must also match the notification code and contain the id in their range,
      // while other messages match on the message alone.
      if (message == WM_COMMAND &&
          (e->nCode != HIWORD(wParam) || LOWORD(wParam) < e->nID ||
           LOWORD(wParam) > e->nLastID)) {
        continue;
      }
      *pResult = e->pfnCall(this, wParam, lParam);
      handled = TRUE;
      break;
    }
  }
  t_current = saved;
  return handled;
}

LRESULT CWnd::Default() {
  // A dialog's default handling is the platform's own, which runs when its
  // dialog procedure answers FALSE; nothing is left to do here.
  return 0;
}

void CWnd::OnTimer(UINT_PTR) { Default(); }

void CWnd::OnDestroy() { Default(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  return ::KillTimer(m_hWnd, nIDEvent);
}

void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

void CWnd::SetDlgItemText(int nID, LPCWSTR lpszString) {
  ::SetDlgItemTextW(m_hWnd, nID, lpszString);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  // The message result is the icon previously set at that size.
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON,
                                             bBigIcon ? ICON_BIG : ICON_SMALL,
                                             reinterpret_cast<LPARAM>(hIcon)));
}

CWnd* CWnd::GetDesktopWindow() {
  // One object per thread, with its handle refreshed on each call, so the pointer stays valid for
  // the thread's life.
  thread_local CWnd desktop;
  desktop.m_hWnd = ::GetDesktopWindow();
  return &desktop;
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  RECT self, owner;
  // With no owner given, the window is centred on the desktop window.
  HWND center_on =
      pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetDesktopWindow();
  if (!::GetWindowRect(m_hWnd, &self) || !::GetWindowRect(center_on, &owner)) {
    return;
  }
  const LONG width = self.right - self.left, height = self.bottom - self.top;
  // Example: a window 400 wide over an owner spanning 100 to 900 gets x = 100 + (800 - 400) / 2 =
  // 300. A position left of or above the origin is moved to 0.
  const LONG x = owner.left + (owner.right - owner.left - width) / 2;
  const LONG y = owner.top + (owner.bottom - owner.top - height) / 2;
  ::SetWindowPos(m_hWnd, NULL, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}
