// CRebootDlg: counts the seconds down, one text per second from its worker,
// and restarts the device when the count has run out; "Reboot now"
// restarts it at once.
#ifndef SELFEXTRACT_SWEEPER_REBOOT_DLG_H_
#define SELFEXTRACT_SWEEPER_REBOOT_DLG_H_

#include <memory>

#include "afx/afxwin.h"

// Posted by the worker with a text that the handler takes over and frees.
#define WM_COUNTDOWN_TEXT (WM_APP + 2000)

struct CountdownState;

class CRebootDlg : public CDialog {
 public:
  CRebootDlg(CWnd* pParent, int nSeconds);
  ~CRebootDlg() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  afx_msg LRESULT OnCountdownText(WPARAM wParam, LPARAM lParam);
  afx_msg void OnBnClickedRebootNow();
  afx_msg void OnDestroy();

  HICON m_hIcon;
  CString m_strStatus;
  int m_nSeconds;

 private:
  // What the dialog and its worker share; the worker never touches the
  // dialog object itself.
  std::shared_ptr<CountdownState> m_pCountdown;

  DECLARE_MESSAGE_MAP()
};

// The countdown worker: a text per second, then the restart, unless the
// dialog has closed meanwhile.
UINT CountdownThreadProc(LPVOID pParam);

#endif  // SELFEXTRACT_SWEEPER_REBOOT_DLG_H_
