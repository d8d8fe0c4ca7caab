// Screen drawing with plain characters, and the keyboard in raw mode.
#include "cedevice/screen.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cedevice/text_width.h"

namespace cedevice {

namespace {

// A control's text as the static control shows it: a line feed (or a
// carriage return and line feed) starts a new line, a leading one leaves
// the first line empty; tabs are spaces and other controls are dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      lines.emplace_back();
    } else if (c == '\t') {
      lines.back() += ' ';
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      lines.back() += c;
    }
  }
  return lines;
}

std::string Framed(const std::string& text) {
  return "| " + FitWidth(text, kScreenWidth - 4) + " |";
}

}  // namespace

std::vector<std::string> RenderWindow(const ShownWindow& window) {
  std::vector<std::string> box;
  std::string title;
  for (const std::string& line : Lines(window.title)) {
    title += (title.empty() ? "" : " ") + line;
  }
  if (!title.empty()) {
    title = " " +
            FitWidth(title, std::min(TextWidth(title), kScreenWidth - 5)) + " ";
  }
  box.push_back("+" + FitWidth("-" + title, kScreenWidth - 2, '-') + "+");
  std::string buttons;
  int n = 0;
  for (const Control& c : window.controls) {
    if (c.button) {
      buttons += "[" + std::to_string(++n) + ": " + c.text + "] ";
      continue;
    }
    for (const std::string& line : Lines(c.text)) box.push_back(Framed(line));
  }
  if (!buttons.empty()) box.push_back(Framed(buttons));
  box.push_back("+" + std::string(kScreenWidth - 2, '-') + "+");
  return box;
}

void Screen::Draw(const std::vector<const ShownWindow*>& open) {
  if (!enabled_) return;
  if (plain_) {
    // Without cursor movement a redraw of each new text would flood the
    // terminal: the windows are printed when they come and go.
    if (open == last_open_) return;
    last_open_ = open;
    for (const ShownWindow* window : open) {
      for (const std::string& line : RenderWindow(*window)) {
        std::printf("%s\n", line.c_str());
      }
    }
    std::fflush(stdout);
    return;
  }
  // Back to the first line drawn last time, and clear everything below.
  if (last_lines_ > 0) std::printf("\033[%dA\r\033[J", last_lines_);
  int lines = 0;
  for (const ShownWindow* window : open) {
    for (const std::string& line : RenderWindow(*window)) {
      std::printf("%s\n", line.c_str());
      ++lines;
    }
  }
  std::fflush(stdout);
  last_lines_ = lines;
}

void Screen::Print(const std::string& line) {
  if (!enabled_) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  last_lines_ = 0;
}

struct Keyboard::Saved {
  termios attributes;
};

Keyboard::Keyboard() {
  if (!::isatty(STDIN_FILENO)) return;
  saved_ = std::make_unique<Saved>();
  if (::tcgetattr(STDIN_FILENO, &saved_->attributes) != 0) return;
  termios raw = saved_->attributes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

Keyboard::~Keyboard() {
  if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->attributes);
}

std::string Keyboard::Read() {
  char c;
  if (::read(STDIN_FILENO, &c, 1) != 1) return "";
  if (c == '\n' || c == '\r') return "enter";
  if (c == 27) return "escape";
  if (c >= '1' && c <= '9') return std::string(1, c);
  return "";
}

}  // namespace cedevice
