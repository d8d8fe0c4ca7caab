// What the runner sees of windows: every top-level window shown or closed,
// every control's text as it is painted, every message box; and the input
// it sends back (button presses and keys), queued to the window's owner.
#include <cstdlib>
#include <mutex>

#include "device/runner_link.h"
#include "device/utf.h"
#include "win32/window_state.h"

namespace win32 {

namespace {

std::string Utf8(const std::u16string& text) {
  return device::Utf16ToUtf8Lossy(text);
}
std::string HwndText(HWND h) {
  return std::to_string(reinterpret_cast<uintptr_t>(h));
}

void InjectInput(const device::Fields& fields) {
  if (fields.size() < 3) return;
  device::MutexLock lock(&WindowStateLock());
  HWND dialog =
      reinterpret_cast<HWND>(std::strtoull(fields[1].c_str(), nullptr, 10));
  auto window = FindWindowLocked(dialog);
  if (!window || !window->visible) return;
  MSG msg{dialog, 0, 0, 0, 0, {0, 0}};
  if (fields[0] == "press") {
    const int id = std::atoi(fields[2].c_str());
    msg.message = WM_COMMAND;
    msg.wParam = MAKEWPARAM(id, BN_CLICKED);
    for (HWND child : window->children) {
      if (auto c = FindWindowLocked(child); c && c->id == id) {
        msg.lParam = reinterpret_cast<LPARAM>(child);
      }
    }
  } else if (fields[0] == "key") {
    msg.message = WM_KEYDOWN;
    msg.wParam = fields[2] == "enter" ? VK_RETURN : VK_ESCAPE;
  } else {
    return;
  }
  QueueOf(window->owner)->input.push_back(msg);
  WakeOwner(*window);
}

}  // namespace

void Show(Window& window) {
  static std::once_flag input_once;
  std::call_once(input_once, [] { device::SetInputHandler(InjectInput); });
  window.visible = true;
  device::Fields event = {
      "show", HwndText(window.hwnd),
      window.kind == WindowKind::kMessageBox ? "msgbox" : "dialog",
      std::to_string(window.id), Utf8(window.text)};
  for (HWND child : window.children) {
    auto c = FindWindowLocked(child);
    if (!c) continue;
    c->visible = (c->style & WS_VISIBLE) != 0;
    c->painted = c->text;
    c->invalid = false;
    event.insert(
        event.end(),
        {std::to_string(c->id),
         c->kind == WindowKind::kButton ? "button" : "static", Utf8(c->text)});
  }
  device::SendEvent(event);
}

void Hide(Window& window) {
  if (!window.visible) return;
  window.visible = false;
  // Only top-level windows come and go on the display.
  if (window.kind != WindowKind::kDialog &&
      window.kind != WindowKind::kMessageBox) {
    return;
  }
  device::SendEvent({"close", HwndText(window.hwnd), Utf8(window.text)});
}

void Paint(Window& window) {
  window.invalid = false;
  if (!window.visible || window.painted == window.text ||
      (window.kind != WindowKind::kStatic &&
       window.kind != WindowKind::kButton)) {
    return;
  }
  window.painted = window.text;
  auto top = FindWindowLocked(TopLevelOf(window.hwnd));
  device::SendEvent({"text", HwndText(top ? top->hwnd : nullptr),
                     top ? Utf8(top->text) : "", std::to_string(window.id),
                     Utf8(window.text)});
}

void ReportMessageBox(HWND box, const std::u16string& caption,
                      const std::u16string& text) {
  device::SendEvent({"msgbox", HwndText(box), Utf8(caption), Utf8(text)});
}

}  // namespace win32
