// CStubApp: runs the status dialog and ends with it.
#ifndef SELFEXTRACT_SFXSTUB_STUB_APP_H_
#define SELFEXTRACT_SFXSTUB_STUB_APP_H_

#include "afx/afxwin.h"

class CStubApp : public CWinApp {
 public:
  CStubApp() : CWinApp(NULL) {}
  BOOL InitInstance() override;
};

#endif  // SELFEXTRACT_SFXSTUB_STUB_APP_H_
