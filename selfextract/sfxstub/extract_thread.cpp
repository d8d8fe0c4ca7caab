// ExtractThreadProc: one pass of the whole installation and its outcome.
#include "extract_thread.h"

#include "helpers/helpers.h"
#include "res/resource.h"
#include "stub_dlg.h"

UINT ExtractThreadProc(LPVOID pParam) {
  CStubDlg* pDialog = static_cast<CStubDlg*>(pParam);
  CSfxArchive archive;
  const int nResult = archive.ExtractAll(CString(), ProgressCallback);
  // The error code is read right after ExtractAll, before ResultMessage and the calls below can
  // replace it.
  const DWORD dwLastError = GetLastError();
  const CString strMessage = ResultMessage(nResult);
  if (nResult == SFX_OK) {
    WCHAR szSeconds[128] = {0};
    if (LoadStringW(AfxGetResourceHandle(), IDS_REBOOT_SECONDS, szSeconds,
                    128) == 0) {
      szSeconds[0] = 0;
    }
    // The seconds text comes from the resource table and is empty when that string cannot be
    // loaded.
    LaunchCleanupHelper(TEXT("IDR_EXE"), IDR_SWEEPER,
                        TEXT("\\Windows\\sweeper.exe"), szSeconds);
  } else {
    CString strNumber;
    strNumber.Format(TEXT("%d"), static_cast<int>(dwLastError));
    const CString strText = strMessage + TEXT("\nLast Error: ") + strNumber;
    // The message box is modal, so the device restarts only after the user dismisses it.
    MessageBoxW(NULL, strText, TEXT("Result"), MB_OK | MB_TOPMOST);
    RebootDevice();
  }
  // WM_QUIT is posted on success and on failure alike, ending the status dialog.
  PostMessageW(pDialog->m_hWnd, WM_QUIT, 0, 0);
  return 0;
}
