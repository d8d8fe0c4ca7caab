// CStubApp::InitInstance.
#include "stub_app.h"

#include "stub_dlg.h"

// Returning FALSE after the modal dialog closes means the program ends with the dialog.
BOOL CStubApp::InitInstance() {
  CStubDlg dlg(NULL);
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = NULL;
  return FALSE;
}
