// The entry of a class-library program: WinMain hands over to AfxWinMain.
// Apart from the rest of the library, so that a program with a WinMain of
// its own can still use the classes.
#include "afx/afxwin.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                   LPWSTR lpCmdLine, int nCmdShow) {
  return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
