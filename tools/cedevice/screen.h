// The device's display on the terminal: each visible top-level window as a
// framed box with its title, texts and buttons, redrawn in place when it
// changes; and the keyboard as the device's keys.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_SCREEN_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_SCREEN_H_

#include <memory>
#include <string>
#include <vector>

namespace cedevice {

struct Control {
  int id;
  bool button;
  std::string text;
};

struct ShownWindow {
  int pid = 0;
  std::string hwnd;
  std::string kind;  // "dialog" or "msgbox"
  std::string title;
  std::vector<Control> controls;
  bool open = true;
};

// The box of one window: a frame of kScreenWidth columns with the title,
// each text control's lines (cut with an ellipsis where too long) and the
// buttons numbered as the keys 1 to 9 press them.
inline constexpr size_t kScreenWidth = 40;
std::vector<std::string> RenderWindow(const ShownWindow& window);

class Screen {
 public:
  // `plain` (NO_COLOR, TERM=dumb): no cursor movement; the windows are
  // printed again, below, whenever the set of open windows changes.
  explicit Screen(bool enabled, bool plain = false)
      : enabled_(enabled), plain_(plain) {}
  // Shows exactly these windows, in this order, in place of what the last
  // Draw showed: a closed window leaves the screen.
  void Draw(const std::vector<const ShownWindow*>& open);
  // A line below the windows; the windows drawn so far stay above it.
  void Print(const std::string& line);
  bool enabled() const { return enabled_; }

 private:
  bool enabled_;
  bool plain_;
  int last_lines_ = 0;
  std::vector<const ShownWindow*> last_open_;
};

// The terminal's keys, read without waiting for a line.
class Keyboard {
 public:
  Keyboard();  // raw mode when standard input is a terminal
  ~Keyboard();
  int fd() const { return active_ ? 0 : -1; }
  // The next key: "enter", "escape", a digit "1".."9", or "".
  std::string Read();

 private:
  bool active_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_SCREEN_H_
