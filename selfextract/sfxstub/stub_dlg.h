// CStubDlg, the one-line status dialog, with the progress callback that
// writes into it from the worker.
#ifndef SELFEXTRACT_SFXSTUB_STUB_DLG_H_
#define SELFEXTRACT_SFXSTUB_STUB_DLG_H_

#include "afx/afxwin.h"
#include "sfx_archive.h"

// The status dialog's window, published once before the worker starts.
extern HWND g_hStatusWnd;

class CStubDlg : public CDialog {
 public:
  explicit CStubDlg(CWnd* pParent = NULL);
  ~CStubDlg() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The worker writes files: OK and Cancel must not end the program
  // under it. The dialog ends with the worker's WM_QUIT.
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnTimer(UINT_PTR nIDEvent);

  CString m_strStatus;
  HICON m_hIcon;
  UINT_PTR m_nTimerId = 0;

  DECLARE_MESSAGE_MAP()
};

// Shows the entry being extracted, or a status text, in the status line.
void ProgressCallback(const SfxEntry* entry, LPCWSTR text);

#endif  // SELFEXTRACT_SFXSTUB_STUB_DLG_H_
