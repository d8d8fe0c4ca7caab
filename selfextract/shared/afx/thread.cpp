// CWinThread and AfxBeginThread.
#include <memory>

#include "afx/afxwin.h"

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
  if (m_hThread) ::CloseHandle(m_hThread);
}

// Runs on the new thread. With m_bAutoDelete set, the object is deleted, closing its handle,
// before the exit code is returned, so nothing may use it after the procedure ends.
DWORD WINAPI CWinThread::ThreadEntry(LPVOID self) {
  auto* thread = static_cast<CWinThread*>(self);
  const UINT code = thread->m_pfnThreadProc(thread->m_pThreadParams);
  if (thread->m_bAutoDelete) delete thread;
  return code;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize,
                              LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  m_hThread = ::CreateThread(lpSecurityAttrs, nStackSize, &ThreadEntry, this,
                             dwCreateFlags, NULL);
  return m_hThread != NULL;
}

BOOL CWinThread::SetThreadPriority(int nPriority) {
  return ::SetThreadPriority(m_hThread, nPriority);
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::InitInstance() { return FALSE; }

// Pumps messages until WM_QUIT, then returns ExitInstance's code.
int CWinThread::Run() {
  MSG msg;
  while (::GetMessageW(&msg, NULL, 0, 0)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return ExitInstance();
}

int CWinThread::ExitInstance() { return 0; }

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  // Owned by its thread from the moment it runs: it deletes itself.
  auto thread = std::make_unique<CWinThread>(pfnThreadProc, pParam);
  // Always created suspended, so that the priority is set and ownership released before the
  // procedure can run and delete the object. If creation fails, the unique_ptr frees the object.
  if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize,
                            lpSecurityAttrs)) {
    return NULL;
  }
  thread->SetThreadPriority(nPriority);
  CWinThread* started = thread.release();
  // A caller who asked for a suspended thread has to resume it itself.
  if (!(dwCreateFlags & CREATE_SUSPENDED)) started->ResumeThread();
  return started;
}
