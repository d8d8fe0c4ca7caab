// CRebootDlg and its countdown worker.
#include "reboot_dlg.h"

#include <mutex>

#include "helpers/helpers.h"
#include "res/resource.h"

struct CountdownState {
  HWND hDialog;
  int nSeconds;
  std::mutex mutex;
  // Set when the dialog's window is destroyed: from then on the worker
  // neither posts to it nor asks for the restart.
  bool bClosed = false;
};

BEGIN_MESSAGE_MAP(CRebootDlg, CDialog)
ON_MESSAGE(WM_COUNTDOWN_TEXT, CRebootDlg::OnCountdownText)
ON_BN_CLICKED(IDC_REBOOT_NOW, CRebootDlg::OnBnClickedRebootNow)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CRebootDlg::CRebootDlg(CWnd* pParent, int nSeconds)
    : CDialog(IDD_REBOOT_DIALOG, pParent), m_nSeconds(nSeconds) {
  m_strStatus = TEXT("");
  m_hIcon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CRebootDlg::~CRebootDlg() {}

void CRebootDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_COUNTDOWN_TEXT, m_strStatus);
}

BOOL CRebootDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  m_pCountdown = std::make_shared<CountdownState>();
  m_pCountdown->hDialog = m_hWnd;
  m_pCountdown->nSeconds = m_nSeconds;
  // The worker owns a share of the state from the moment it runs.
  auto* share = new std::shared_ptr<CountdownState>(m_pCountdown);
  if (!AfxBeginThread(CountdownThreadProc, share, THREAD_PRIORITY_NORMAL, 0, 0,
                      NULL)) {
    delete share;
  }
  return TRUE;
}

LRESULT CRebootDlg::OnCountdownText(WPARAM wParam, LPARAM) {
  std::unique_ptr<CString> text(reinterpret_cast<CString*>(wParam));
  m_strStatus = *text;
  UpdateData(FALSE);
  UpdateWindow();
  return 0;
}

void CRebootDlg::OnDestroy() {
  if (m_pCountdown) {
    std::lock_guard<std::mutex> lock(m_pCountdown->mutex);
    m_pCountdown->bClosed = true;
  }
  CDialog::OnDestroy();
}

void CRebootDlg::OnBnClickedRebootNow() {
  RebootDevice();
  EndDialog(0);
}

UINT CountdownThreadProc(LPVOID pParam) {
  const std::unique_ptr<std::shared_ptr<CountdownState>> share(
      static_cast<std::shared_ptr<CountdownState>*>(pParam));
  CountdownState& state = **share;
  for (int nCount = state.nSeconds; nCount > 0; --nCount) {
    auto text = std::make_unique<CString>();
    text->Format(TEXT("\nReboot in %d seconds..."), nCount);
    {
      // Held across the post, so that the window cannot go in between.
      std::lock_guard<std::mutex> lock(state.mutex);
      if (state.bClosed) return 0;
      if (PostMessageW(state.hDialog, WM_COUNTDOWN_TEXT,
                       reinterpret_cast<WPARAM>(text.get()), 0)) {
        text.release();  // the message owns it now
      }
    }
    Sleep(1000);
  }
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.bClosed) return 0;
  }
  // Not under the lock: a restart that comes back must not keep the
  // dialog's window from closing.
  RebootDevice();
  return 0;
}
