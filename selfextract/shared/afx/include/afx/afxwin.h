// The class library's window, dialog, thread and application classes, in
// the manner of MFC and under its names, written against Win32 calls only.
#ifndef SELFEXTRACT_AFX_AFXWIN_H_
#define SELFEXTRACT_AFX_AFXWIN_H_

#include <windows.h>

#include "afx/cfile.h"
#include "afx/cstring.h"

#define afx_msg

class CWnd;

// ---- Message maps -------------------------------------------------------
// Each entry carries a small function that calls the handler with its own
// signature, so no member pointer is ever cast.
typedef LRESULT (*AFX_MSGCALL)(CWnd* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;  // WM_COMMAND: the notification code
  UINT nID;    // WM_COMMAND: the first and last control id
  UINT nLastID;
  AFX_MSGCALL pfnCall;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

template <typename T, auto F>
LRESULT AfxCallOnTimer(CWnd* w, WPARAM wParam, LPARAM) {
  (static_cast<T*>(w)->*F)(static_cast<UINT_PTR>(wParam));
  return 0;
}
template <typename T, auto F>
LRESULT AfxCallOnMessage(CWnd* w, WPARAM wParam, LPARAM lParam) {
  return (static_cast<T*>(w)->*F)(wParam, lParam);
}
template <typename T, auto F>
LRESULT AfxCallOnCommand(CWnd* w, WPARAM, LPARAM) {
  (static_cast<T*>(w)->*F)();
  return 0;
}

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                       \
  }                                                   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
    using ThisClass [[maybe_unused]] = theClass;      \
    typedef baseClass TheBaseClass;                   \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                 \
  { 0, 0, 0, 0, nullptr }                                                 \
  }                                                                       \
  ;                                                                       \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, \
                                        &_messageEntries[0]};             \
  return &messageMap;                                                     \
  }

#define ON_WM_TIMER() \
  {WM_TIMER, 0, 0, 0, &AfxCallOnTimer<ThisClass, &ThisClass::OnTimer>},
#define ON_WM_DESTROY() \
  {WM_DESTROY, 0, 0, 0, &AfxCallOnCommand<ThisClass, &ThisClass::OnDestroy>},
#define ON_MESSAGE(message, memberFxn) \
  {message, 0, 0, 0, &AfxCallOnMessage<ThisClass, &memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) \
  {WM_COMMAND, BN_CLICKED, id, id, &AfxCallOnCommand<ThisClass, &memberFxn>},

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---- Windows ------------------------------------------------------------
class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override = default;

  HWND GetSafeHwnd() const { return m_hWnd; }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
  BOOL KillTimer(UINT_PTR nIDEvent);
  void UpdateWindow();
  void SetDlgItemText(int nID, LPCWSTR lpszString);
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  // Centres the window on `pAlternateOwner`, or on the desktop.
  void CenterWindow(CWnd* pAlternateOwner = NULL);
  static CWnd* GetDesktopWindow();

  // Routes a message through the message maps; TRUE when a handler took it.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT* pResult);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  // The window is going; its handle is still valid during the call.
  afx_msg void OnDestroy();

  HWND m_hWnd = NULL;

 protected:
  // The platform's default handling of the message being handled.
  LRESULT Default();

  DECLARE_MESSAGE_MAP()
};

// ---- Dialogs ------------------------------------------------------------
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
      : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int nResult);
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam,
                LRESULT* pResult) override;

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  BOOL m_bContinueModal = FALSE;
  int m_nModalResult = -1;

  DECLARE_MESSAGE_MAP()
};

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam,
                            LPARAM lParam);

// ---- Threads and the application ---------------------------------------
typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
 public:
  CWinThread() = default;
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  ~CWinThread() override;

  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                    LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);
  BOOL SetThreadPriority(int nPriority);
  DWORD ResumeThread();

  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();

  HANDLE m_hThread = NULL;
  BOOL m_bAutoDelete = TRUE;  // a worker deletes itself when it ends
  CWnd* m_pMainWnd = NULL;

 private:
  static DWORD WINAPI ThreadEntry(LPVOID self);
  AFX_THREADPROC m_pfnThreadProc = NULL;
  LPVOID m_pThreadParams = NULL;
};

// Starts `pfnThreadProc(pParam)` on a thread of its own; the thread object
// deletes itself when the thread ends.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCWSTR lpszAppName = NULL);
  ~CWinApp() override;

  HINSTANCE m_hInstance = NULL;
  LPWSTR m_lpCmdLine = NULL;  // as the platform passed it
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The program's life: the one application object's InitInstance, and its
// message loop only when InitInstance returns TRUE.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine,
               int nCmdShow);

#endif  // SELFEXTRACT_AFX_AFXWIN_H_
