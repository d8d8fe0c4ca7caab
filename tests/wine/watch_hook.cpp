// The window watch that the Wine driver loads into every program it runs:
// a global hook after each window procedure, which tells the driver (its
// debugger) of top-level windows shown and closed and of control texts
// set, through OutputDebugStringA, as the runner protocol's untimed lines.
// A debug string stops the program until the driver has read it, so the
// driver sees every change, in order.
#include <windows.h>

#include <cstdint>
#include <string>

#include "device/runner_protocol.h"

namespace {

HINSTANCE g_module = nullptr;

std::string Utf8(const WCHAR* text) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

std::string Text(HWND hwnd) {
  WCHAR buffer[1024] = {0};
  GetWindowTextW(hwnd, buffer, 1024);
  return Utf8(buffer);
}

std::string Class(HWND hwnd) {
  WCHAR name[64] = {0};
  GetClassNameW(hwnd, name, 64);
  return Utf8(name);
}

namespace proto = device::protocol;

proto::WindowId IdOf(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }
int ControlId(HWND control) {
  return static_cast<int>(static_cast<unsigned>(GetDlgCtrlID(control)) &
                          0xFFFF);
}

bool IsTopLevel(HWND hwnd) {
  return !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD);
}

void Report(const proto::ProgramEvent& event) {
  OutputDebugStringA(
      ("selfextract-watch\t" + proto::EncodeUntimed(event)).c_str());
}

// The controls that show a text: statics (not icons) and buttons. A
// message box is the window whose message is the static 0xFFFF; which
// template a window came from is not known here.
void ReportShow(HWND window) {
  proto::Show show{
      IdOf(window), proto::TopLevelKind::kDialog, 0, Text(window), {}};
  for (HWND child = GetWindow(window, GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const std::string cls = Class(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    bool button;
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, cls.c_str(), -1,
                       "Static", -1) == CSTR_EQUAL) {
      if ((style & SS_TYPEMASK) == SS_ICON) continue;
      button = false;
    } else if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, cls.c_str(),
                              -1, "Button", -1) == CSTR_EQUAL) {
      button = true;
    } else {
      continue;
    }
    const int id = ControlId(child);
    if (!button && id == 0xFFFF) show.kind = proto::TopLevelKind::kMessageBox;
    show.controls.push_back({id, button, Text(child)});
  }
  Report(show);
}

LRESULT CALLBACK AfterWindowProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    HWND hwnd = call->hwnd;
    switch (call->message) {
      case WM_SHOWWINDOW:
        if (IsTopLevel(hwnd)) {
          if (call->wParam) {
            ReportShow(hwnd);
          } else {
            Report(proto::Close{IdOf(hwnd), Text(hwnd)});
          }
        }
        break;
      case WM_DESTROY:
        if (IsTopLevel(hwnd)) Report(proto::Close{IdOf(hwnd), Text(hwnd)});
        break;
      case WM_SETTEXT:
        if (!IsTopLevel(hwnd)) {
          HWND top = GetAncestor(hwnd, GA_ROOT);
          Report(
              proto::Text{IdOf(top), Text(top), ControlId(hwnd), Text(hwnd)});
        }
        break;
      default:
        break;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

extern "C" __declspec(dllexport) HHOOK StartWatch() {
  return SetWindowsHookExW(WH_CALLWNDPROCRET, AfterWindowProc, g_module, 0);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}
