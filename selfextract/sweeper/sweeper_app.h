// CSweeperApp: deletes the spent package once it is free and, when asked
// to, counts down to the device's restart.
#ifndef SELFEXTRACT_SWEEPER_SWEEPER_APP_H_
#define SELFEXTRACT_SWEEPER_SWEEPER_APP_H_

#include "afx/afxwin.h"

class CSweeperApp : public CWinApp {
 public:
  CSweeperApp() : CWinApp(NULL) {}
  BOOL InitInstance() override;
};

// Waits until the package file can be deleted and deletes it; a file whose
// name does not end in "exe" is left alone. Gives up after a minute.
void DeleteSpentPackage(const CString& strPackagePath);

// The countdown seconds of the text after the "|": blanks skipped, one
// sign, the digits up to the first other character; 0 without digits. A
// number beyond the signed 32-bit range is held at its nearest end.
int ParseSeconds(const CString& strText);

#endif  // SELFEXTRACT_SWEEPER_SWEEPER_APP_H_
