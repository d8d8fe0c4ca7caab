// CSweeperApp: the command line, the spent package and the countdown.
#include "sweeper_app.h"

#include "helpers/helpers.h"
#include "reboot_dlg.h"

namespace {

// The pause between one failed delete and the next attempt.
const DWORD kRetryPauseMs = 100;
// A package that never becomes deletable must not hold off the restart.
const DWORD kGiveUpAfterMs = 60000;

bool IsBlank(WCHAR ch) {
  // The same six characters that isspace accepts in the "C" locale.
  return ch == TEXT(' ') || ch == TEXT('\t') || ch == TEXT('\n') ||
         ch == TEXT('\r') || ch == TEXT('\v') || ch == TEXT('\f');
}

}  // namespace

// Given "  -12abc", the blanks are skipped, the sign is noted and 12 is read up to 'a', so the
// result is -12. Capping at 2147483648 keeps long runs of digits from overflowing and lets
// "-2147483648" come out exact; a positive 2147483648 is cut to 2147483647 below.
int ParseSeconds(const CString& strText) {
  int i = 0;
  const int n = strText.GetLength();
  while (i < n && IsBlank(strText[i])) ++i;
  bool negative = false;
  if (i < n && (strText[i] == TEXT('+') || strText[i] == TEXT('-'))) {
    negative = strText[i] == TEXT('-');
    ++i;
  }
  long long value = 0;
  for (; i < n && strText[i] >= TEXT('0') && strText[i] <= TEXT('9'); ++i) {
    value = value * 10 + (strText[i] - TEXT('0'));
    if (value > 2147483648LL) value = 2147483648LL;  // saturated
  }
  if (negative) value = -value;
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<int>(value);
}

void DeleteSpentPackage(const CString& strPackagePath) {
  if (!FileExists(strPackagePath)) return;
  // At least three characters are needed for Right(3).
  if (strPackagePath.GetLength() < 3) return;
  CString strLower = strPackagePath;
  strLower.MakeLower();
  // The test ignores case, so "SETUP.EXE" passes.
  if (strLower.Right(3) != TEXT("exe")) return;
  // Unsigned subtraction keeps the elapsed time right across a GetTickCount wraparound.
  const DWORD dwStart = GetTickCount();
  for (;;) {
    if (ForceDeleteFile(strPackagePath)) return;
    Sleep(kRetryPauseMs);
    // The loop stops when the file is gone, even if it did not delete it.
    if (!FileExists(strPackagePath)) return;
    if (GetTickCount() - dwStart >= kGiveUpAfterMs) return;
  }
}

BOOL CSweeperApp::InitInstance() {
  const CString strCommandLine(m_lpCmdLine);
  CString strPackagePath = strCommandLine;
  int nSeconds = 0;
  // Given "\a.exe|10", the path is "\a.exe" and the count is 10. Without a bar, the whole line is
  // the path and no countdown follows.
  const int nBar = strCommandLine.Find(TEXT('|'));
  if (nBar >= 0) {
    strPackagePath = strCommandLine.Left(nBar);
    nSeconds = ParseSeconds(strCommandLine.Mid(nBar + 1));
  }
  DeleteSpentPackage(strPackagePath);
  // A negative count also opens the dialog; its worker then posts no text and restarts the device
  // at once.
  if (nSeconds != 0) {
    CRebootDlg dlg(NULL, nSeconds);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = NULL;
  }
  // Returning FALSE from InitInstance ends the program without a message loop.
  return FALSE;
}
