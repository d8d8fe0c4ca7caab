// The entry of a class-library program hands over to AfxWinMain. Apart from
// the rest of the library, so that a program with an entry of its own can
// still use the classes.
#include "afx/afxwin.h"

#if defined(_WIN32) && !defined(_WIN32_WCE)
// Desktop Windows enters a wide-character program here (-municode); its
// WinMain would take an 8-bit command line.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                    LPWSTR lpCmdLine, int nCmdShow) {
#else
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                   LPWSTR lpCmdLine, int nCmdShow) {
#endif
  return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
