// The window watch that the Wine driver loads into every program it runs:
// a global hook after each window procedure, which tells the driver (its
// debugger) of top-level windows shown and closed and of control texts
// set, through OutputDebugStringA. A debug string stops the program until
// the driver has read it, so the driver sees every change, in order.
#include <windows.h>

#include <cstdint>
#include <string>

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

// Tabs, newlines and backslashes escaped, so a record is one line of
// tab-separated fields.
std::string Field(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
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

std::string Number(uintptr_t n) { return std::to_string(n); }
std::string Handle(HWND hwnd) {
  return Number(reinterpret_cast<uintptr_t>(hwnd));
}

bool IsTopLevel(HWND hwnd) {
  return !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD);
}

void Report(const std::string& record) {
  OutputDebugStringA(("selfextract-watch\t" + record).c_str());
}

// "show", the window, its title, then id, kind and text of each control
// that shows a text: statics (not icons) and buttons.
void ReportShow(HWND window) {
  std::string record = "show\t" + Handle(window) + "\t" + Field(Text(window));
  for (HWND child = GetWindow(window, GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const std::string cls = Class(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    std::string kind;
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, cls.c_str(), -1,
                       "Static", -1) == CSTR_EQUAL) {
      if ((style & SS_TYPEMASK) == SS_ICON) continue;
      kind = "static";
    } else if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, cls.c_str(),
                              -1, "Button", -1) == CSTR_EQUAL) {
      kind = "button";
    } else {
      continue;
    }
    record += "\t" +
              Number(static_cast<unsigned>(GetDlgCtrlID(child)) & 0xFFFF) +
              "\t" + kind + "\t" + Field(Text(child));
  }
  Report(record);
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
            Report("close\t" + Handle(hwnd) + "\t" + Field(Text(hwnd)));
          }
        }
        break;
      case WM_DESTROY:
        if (IsTopLevel(hwnd)) {
          Report("close\t" + Handle(hwnd) + "\t" + Field(Text(hwnd)));
        }
        break;
      case WM_SETTEXT:
        if (!IsTopLevel(hwnd)) {
          HWND top = GetAncestor(hwnd, GA_ROOT);
          Report("text\t" + Handle(top) + "\t" + Field(Text(top)) + "\t" +
                 Number(static_cast<unsigned>(GetDlgCtrlID(hwnd)) & 0xFFFF) +
                 "\t" + Field(Text(hwnd)));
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
