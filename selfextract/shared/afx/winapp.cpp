// CWinApp, the one global application object, and the program's entry.
#include "afx/afxwin.h"

namespace {
CWinApp* g_app = nullptr;
}  // namespace

CWinApp::CWinApp(LPCWSTR) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() {
  return g_app && g_app->m_hInstance ? g_app->m_hInstance
                                     : ::GetModuleHandleW(NULL);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = hInstance ? hInstance : ::GetModuleHandleW(NULL);
  app->m_lpCmdLine = lpCmdLine;
  // FALSE ends the program without a message loop.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
