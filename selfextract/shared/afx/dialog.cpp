// CDialog: a modal dialog from the program's template, its dialog
// procedure, the modal loop and data exchange.
#include "afx/afxwin.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

// A dialog window still open when its object goes is destroyed along with it.
CDialog::~CDialog() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// WM_INITDIALOG carries the object passed to CreateDialogParamW. It is bound to the window and
// stored in DWLP_USER so that later messages can find it, while messages arriving earlier find
// nothing there and get the platform's handling.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam,
                            LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    dialog->m_hWnd = hWnd;
    ::SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
    return dialog->OnInitDialog();
  }
  auto* wnd = reinterpret_cast<CWnd*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
  if (!wnd) return FALSE;
  LRESULT result = 0;
  // FALSE leaves the message to the platform's default handling, and a handled result is returned
  // through DWLP_MSGRESULT.
  if (!wnd->OnWndMsg(message, wParam, lParam, &result)) return FALSE;
  ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
  return TRUE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* pResult) {
  if (CWnd::OnWndMsg(message, wParam, lParam, pResult)) return TRUE;
  // OK and Cancel: the default handlers end the dialog with that result.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDOK) {
      OnOK();
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      OnCancel();
      return TRUE;
    }
  }
  return FALSE;
}

// Creates the dialog modeless and runs its own loop until EndDialog clears the flag. The result is
// -1 when creation fails or when WM_QUIT ends the loop before EndDialog.
INT_PTR CDialog::DoModal() {
  m_bContinueModal = TRUE;
  m_nModalResult = -1;
  HWND parent = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : NULL;
  HWND hwnd = ::CreateDialogParamW(AfxGetResourceHandle(),
                                   MAKEINTRESOURCEW(m_nIDTemplate), parent,
                                   AfxDlgProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) return -1;
  MSG msg;
  while (m_bContinueModal) {
    if (!::GetMessageW(&msg, NULL, 0, 0)) {
      // WM_QUIT ends the modal loop and goes on to the outer one.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // IsDialogMessageW handles keyboard navigation, turning Enter and Escape into the IDOK and
    // IDCANCEL commands handled by OnWndMsg.
    if (!::IsDialogMessageW(hwnd, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  ::DestroyWindow(hwnd);
  // Cleared because the window no longer exists.
  m_hWnd = NULL;
  return m_nModalResult;
}

BOOL CDialog::OnInitDialog() {
  // Loads the controls from the members. TRUE lets the platform give focus to the first control.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // UpdateData always returns TRUE here, so OK always ends the dialog once the controls' text has
  // been stored.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  m_bContinueModal = FALSE;
  ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND dialog = pDX->m_pDlgWnd->m_hWnd;
  if (!pDX->m_bSaveAndValidate) {
    ::SetDlgItemTextW(dialog, nIDC, value);
    return;
  }
  WCHAR buffer[1024];
  ::GetDlgItemTextW(dialog, nIDC, buffer, 1024);
  value = buffer;
}
