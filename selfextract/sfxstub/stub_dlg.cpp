// CStubDlg and ProgressCallback.
#include "stub_dlg.h"

#include "extract_thread.h"
#include "res/resource.h"

HWND g_hStatusWnd = NULL;

BEGIN_MESSAGE_MAP(CStubDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CStubDlg::CStubDlg(CWnd* pParent) : CDialog(IDD_STATUS_DIALOG, pParent) {
  m_strStatus = TEXT("");
  m_hIcon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CStubDlg::~CStubDlg() {}

void CStubDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_STATUS_TEXT, m_strStatus);
}

BOOL CStubDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  CenterWindow(CWnd::GetDesktopWindow());
  m_nTimerId = SetTimer(IDT_START_WORKER, 100, NULL);
  if (m_nTimerId == 0) {
    // Without the timer the worker would never start: its message comes
    // as soon as the modal loop runs instead.
    PostMessage(WM_TIMER, IDT_START_WORKER, 0);
  }
  g_hStatusWnd = m_hWnd;
  return TRUE;
}

void CStubDlg::OnTimer(UINT_PTR nIDEvent) {
  KillTimer(m_nTimerId);
  if (!AfxBeginThread(ExtractThreadProc, this, THREAD_PRIORITY_NORMAL, 0, 0,
                      NULL)) {
    // No thread to be had: the installation runs here, on this thread;
    // the status line is then painted at each step as well.
    ExtractThreadProc(this);
  }
  CDialog::OnTimer(nIDEvent);
}

void ProgressCallback(const SfxEntry* entry, LPCWSTR text) {
  if (entry == NULL) {
    if (g_hStatusWnd == NULL) return;
    SetDlgItemTextW(g_hStatusWnd, IDC_STATUS_TEXT, text);
    UpdateWindow(g_hStatusWnd);
    return;
  }
  const CString& strName = entry->strName;
  const int nSlash = strName.ReverseFind(TEXT('\\'));
  const CString strShown = (nSlash >= 0 && nSlash < strName.GetLength() - 1)
                               ? strName.Mid(nSlash + 1)
                               : strName;
  SetDlgItemTextW(g_hStatusWnd, IDC_STATUS_TEXT, strShown);
  UpdateWindow(g_hStatusWnd);
}
