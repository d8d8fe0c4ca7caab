// Test program on the class library: a dialog whose timer starts a worker
// that writes three texts into the dialog and then posts WM_QUIT. With the
// command line "msgbox" the worker first shows a message box, while the
// dialog's own timer goes on counting underneath it; with "hold" the worker
// sleeps for ten device minutes after its first text. "Stop" (IDCANCEL)
// ends the dialog, and the program, at any time.
#include "afx/afxwin.h"
#include "win32/resource_table.h"

namespace {

const int kDialog = 100, kText = 1000, kCount = 1001;
const UINT_PTR kStartTimer = 1, kCountTimer = 2;

const win32::ResourceTable kResources = {
    1033,
    {{kDialog,
      0,
      0,
      120,
      40,
      WS_POPUP | WS_VISIBLE | DS_MODALFRAME,
      0,
      TEXT("Demo"),
      TEXT("System"),
      8,
      {{kText, TEXT("Static"), TEXT("template"), 3, 3, 110, 12,
        WS_CHILD | WS_VISIBLE, 0},
       {kCount, TEXT("Static"), TEXT(""), 3, 20, 110, 12, WS_CHILD | WS_VISIBLE,
        0},
       {IDCANCEL, TEXT("Button"), TEXT("Stop"), 3, 34, 40, 12,
        WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0}}}},
    {},
    {},
    {}};
struct Register {
  Register() { win32::SetProgramResources(&kResources); }
} g_register;

class CDemoDlg : public CDialog {
 public:
  CDemoDlg() : CDialog(kDialog) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(kStartTimer, 100, NULL);
    return TRUE;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    if (id == kStartTimer) {
      KillTimer(kStartTimer);
      SetTimer(kCountTimer, 200, NULL);
      // The worker gets the window, never the dialog object, which ends
      // when "Stop" is pressed; a gone window just refuses the calls.
      AfxBeginThread(Worker, m_hWnd);
      return;
    }
    CString text;
    text.Format(TEXT("tick %d"), ++m_nTicks);
    SetDlgItemText(kCount, text);
    UpdateWindow();
  }
  static UINT Worker(LPVOID param) {
    HWND dialog = static_cast<HWND>(param);
    const CString mode(AfxGetApp()->m_lpCmdLine);
    if (mode == TEXT("msgbox")) {
      MessageBoxW(NULL, TEXT("worker waits"), TEXT("Question"),
                  MB_OK | MB_TOPMOST);
    }
    for (int i = 1; i <= 3; ++i) {
      CString text;
      text.Format(TEXT("step %d"), i);
      ::SetDlgItemTextW(dialog, kText, text);
      ::UpdateWindow(dialog);
      Sleep(mode == TEXT("hold") ? 600000 : 100);
    }
    PostMessageW(dialog, WM_QUIT, 0, 0);
    return 0;
  }

 private:
  int m_nTicks = 0;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CDemoApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CDemoDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    return FALSE;
  }
};

CDemoApp theApp;

}  // namespace
