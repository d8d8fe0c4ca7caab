// Screen drawing with plain characters, and the keyboard in raw mode.
#include "cedevice/screen.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace cedevice {

namespace {

const size_t kWidth = 40;

// Cuts or pads UTF-8 text to `width` characters.
std::string Fit(const std::string& text, size_t width, char fill = ' ') {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) {
      if (chars == width) break;
      ++chars;
    }
    out += text[i];
  }
  return out + std::string(width - chars, fill);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace

void Screen::Draw(const ShownWindow& window) {
  if (!enabled_) return;
  std::vector<std::string> box;
  const std::string title =
      window.title.empty() ? "" : " " + window.title + " ";
  box.push_back("+" + Fit("-" + title, kWidth - 2, '-') + "+");
  std::string buttons;
  int n = 0;
  for (const Control& c : window.controls) {
    if (c.button) {
      buttons += "[" + std::to_string(++n) + ": " + c.text + "] ";
      continue;
    }
    for (const std::string& line : Lines(c.text)) {
      box.push_back("| " + Fit(line, kWidth - 4) + " |");
    }
  }
  if (!buttons.empty()) box.push_back("| " + Fit(buttons, kWidth - 4) + " |");
  box.push_back("+" + std::string(kWidth - 2, '-') + "+");
  // The same window again: overwrite it rather than add another box.
  if (last_ == &window && last_lines_ > 0) {
    std::printf("\033[%dA", last_lines_);
  }
  for (const std::string& line : box) std::printf("\033[2K%s\n", line.c_str());
  std::fflush(stdout);
  last_ = &window;
  last_lines_ = static_cast<int>(box.size());
}

void Screen::Print(const std::string& line) {
  if (!enabled_) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  last_ = nullptr;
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
