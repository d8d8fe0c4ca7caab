// What the runner sees of windows: every top-level window shown or closed,
// every control's text as it is painted, every message box; and the input
// it sends back (button presses and keys), queued to the window's owner.
#include <cstdint>
#include <mutex>
#include <variant>

#include "device/runner_link.h"
#include "device/utf.h"
#include "win32/window_state.h"

namespace win32 {

namespace {

std::string Utf8(const std::u16string& text) {
  return device::Utf16ToUtf8Lossy(text);
}
// Window ids are the HWND values themselves, so HwndOf undoes IdOf and a null HWND becomes id 0.
device::protocol::WindowId IdOf(HWND h) {
  return reinterpret_cast<uintptr_t>(h);
}
HWND HwndOf(device::protocol::WindowId id) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

// Ignores events other than a press or key and input for a window gone or hidden; a press becomes
// WM_COMMAND with BN_CLICKED, lParam the last child with that id or 0, and a key becomes
// WM_KEYDOWN, Enter mapping to VK_RETURN and every other key to VK_ESCAPE.
void InjectInput(const device::protocol::RunnerEvent& event) {
  const auto* press = std::get_if<device::protocol::Press>(&event);
  const auto* key = std::get_if<device::protocol::Key>(&event);
  if (!press && !key) return;
  device::MutexLock lock(&WindowStateLock());
  HWND dialog = HwndOf(press ? press->window : key->window);
  auto window = FindWindowLocked(dialog);
  if (!window || !window->visible) return;
  MSG msg{dialog, 0, 0, 0, 0, {0, 0}};
  if (press) {
    msg.message = WM_COMMAND;
    msg.wParam = MAKEWPARAM(press->control, BN_CLICKED);
    for (HWND child : window->children) {
      if (auto c = FindWindowLocked(child); c && c->id == press->control) {
        msg.lParam = reinterpret_cast<LPARAM>(child);
      }
    }
  } else {
    msg.message = WM_KEYDOWN;
    msg.wParam =
        key->key == device::protocol::KeyName::kEnter ? VK_RETURN : VK_ESCAPE;
  }
  // Queued as input for the window's owner, which is then woken; it is retrieved only after any
  // posted messages.
  QueueOf(window->owner)->input.push_back(msg);
  WakeOwner(*window);
}

}  // namespace

void Show(Window& window) {
  static std::once_flag input_once;
  // The input handler is installed once, at the first Show, so no runner input arrives before a
  // window has been shown.
  std::call_once(input_once, [] { device::SetInputHandler(InjectInput); });
  window.visible = true;
  device::protocol::Show event{IdOf(window.hwnd),
                               window.kind == WindowKind::kMessageBox
                                   ? device::protocol::TopLevelKind::kMessageBox
                                   : device::protocol::TopLevelKind::kDialog,
                               window.id,
                               Utf8(window.text),
                               {}};
  for (HWND child : window.children) {
    auto c = FindWindowLocked(child);
    if (!c) continue;
    // Each child's visibility follows WS_VISIBLE, and its current text is recorded as painted and
    // reported in the Show event, so a later Paint sends only changes.
    c->visible = (c->style & WS_VISIBLE) != 0;
    c->painted = c->text;
    c->invalid = false;
    event.controls.push_back(
        {c->id, c->kind == WindowKind::kButton, Utf8(c->text)});
  }
  device::SendEvent(event);
}

void Hide(Window& window) {
  // A window already hidden sends nothing, so hiding twice reports at most one Close.
  if (!window.visible) return;
  window.visible = false;
  // Only top-level windows come and go on the display.
  if (window.kind != WindowKind::kDialog &&
      window.kind != WindowKind::kMessageBox) {
    return;
  }
  device::SendEvent(
      device::protocol::Close{IdOf(window.hwnd), Utf8(window.text)});
}

void Paint(Window& window) {
  window.invalid = false;
  // invalid is cleared in every case, but only visible static and button controls whose text
  // differs from what was last reported send a Text event.
  if (!window.visible || window.painted == window.text ||
      (window.kind != WindowKind::kStatic &&
       window.kind != WindowKind::kButton)) {
    return;
  }
  window.painted = window.text;
  // Reported under its dialog or message box; without a top-level ancestor the id is 0 and the
  // caption empty.
  auto top = FindWindowLocked(TopLevelOf(window.hwnd));
  device::SendEvent(device::protocol::Text{IdOf(top ? top->hwnd : nullptr),
                                           top ? Utf8(top->text) : "",
                                           window.id, Utf8(window.text)});
}

void ReportMessageBox(HWND box, const std::u16string& caption,
                      const std::u16string& text) {
  device::SendEvent(
      device::protocol::MsgBox{IdOf(box), Utf8(caption), Utf8(text)});
}

}  // namespace win32
