// The Wine test driver: runs a program under Wine as cedevice runs one on
// the emulated device, and writes the same journal. It starts the program
// as its debugger, so it sees every program that the first one starts
// (with its command line) and every end; a global window hook (watch.dll)
// reports the windows shown and closed and the texts set; the restart
// requests come from the file that SELFEXTRACT_RESTART_LOG names. Presses
// and keys are posted to the program's windows at their device second.
// Device time here is real time since the start.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cedevice/journal.h"
#include "device/runner_protocol.h"

namespace {

namespace proto = device::protocol;
using cedevice::Json;
using cedevice::JsonFields;

// Two calls to WideCharToMultiByte: the first, with no output buffer, returns the byte count, and
// the second fills a string of exactly that size. An empty input returns at once without calling
// the conversion.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

// Uses the same two passes in the other direction: count the UTF-16 units, then convert into a
// string of that size.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      out.data(), n);
  return out;
}

// Folds case byte by byte. The cast through unsigned char keeps bytes above 127, such as UTF-8
// continuation bytes, from reaching tolower as negative values. Button labels and paths are
// compared through it.
std::string Lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "C:\Temp\p.exe" is the device's "\Temp\p.exe": drive C: is the device.
std::string DevicePath(const std::wstring& windows_path) {
  std::wstring p = windows_path;
  // For "\\?\C:\Temp\p.exe" the long-path prefix goes first and then "C:", leaving "\Temp\p.exe".
  // Any drive letter is dropped, not only C:.
  if (p.rfind(L"\\\\?\\", 0) == 0) p = p.substr(4);
  if (p.size() >= 2 && p[1] == L':') p = p.substr(2);
  return Utf8(p);
}

// Does the reverse of DevicePath: "/Temp/p.exe" becomes "C:\Temp\p.exe". A path that already names
// a drive, like "D:/x.exe", only has its slashes turned.
std::wstring WindowsPath(const std::string& device_path) {
  std::wstring p = Wide(device_path);
  std::replace(p.begin(), p.end(), L'/', L'\\');
  if (p.size() >= 2 && p[1] == L':') return p;
  return L"C:" + p;
}

// What a desktop program's WinMain receives: its command line without the
// first token (the program, quoted or not) and the blanks after it.
std::string ArgumentsOf(const std::wstring& line) {
  // Traced for "\"a b.exe\" -x": the closing quote is at index 8, so i becomes 9, the blank is
  // skipped and "-x" is returned. For "p.exe  -y" the scan stops at the first blank. An opening
  // quote with no closing one takes the whole line and returns "".
  size_t i = 0;
  if (i < line.size() && line[i] == L'"') {
    i = line.find(L'"', 1);
    i = i == std::wstring::npos ? line.size() : i + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return Utf8(line.substr(i));
}

// The command line of a process that the debugger holds stopped: from its
// process parameters.
std::wstring CommandLineOf(HANDLE process) {
  using QueryFn =
      NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  // Looks the function up in ntdll once and keeps it in a static. If it is missing, every call
  // returns an empty line.
  static auto query =
      reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic,
                      nullptr) != 0) {
    return {};
  }
  // Makes three reads in the other process: the basic information gives the PEB address, the PEB
  // gives the address of the process parameters, and those give the command line's buffer and
  // length. Any failed step returns an empty line, which ArgumentsOf turns into "".
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS params{};
  SIZE_T done = 0;
  if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb,
                         &done) ||
      !ReadProcessMemory(process, peb.ProcessParameters, &params, sizeof params,
                         &done)) {
    return {};
  }
  // The Length field counts bytes, not characters, so dividing by sizeof(WCHAR) gives the string
  // size. The buffer is read by length and is not assumed to end in a null.
  std::wstring line(params.CommandLine.Length / sizeof(WCHAR), L'\0');
  if (!line.empty() &&
      !ReadProcessMemory(process, params.CommandLine.Buffer, line.data(),
                         params.CommandLine.Length, &done)) {
    return {};
  }
  return line;
}

// The protocol's window id holds the handle's numeric value. This turns it back into an HWND for
// lookups in windows_ and for GetDlgItem.
HWND HwndOf(device::protocol::WindowId id) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

// Holds one --press request: a label matched case-insensitively against buttons, and a used flag
// so that each request presses at most one button, once.
struct Press {
  std::string button;
  // Counts from the show of the window that has the button, unlike Key::seconds, which counts from
  // the start of the run.
  double seconds;
  bool used = false;
};

// Holds one --key request. It is due at its second from the start and goes to whichever window is
// in front then.
struct Key {
  std::string key;  // "enter" or "escape"
  double seconds;
};

struct Options {
  std::string journal;
  std::string program;
  std::string command_line;
  std::vector<Press> presses;
  std::vector<Key> keys;
  // A run still going after this many seconds from the start writes a "timeout" entry and
  // terminates the programs that have not ended.
  double timeout_seconds = 60;
  std::wstring screenshots;  // a folder for a picture of each window
};

// Stands for one debugged process of the package, keyed by process id in programs_. Its path goes
// into each journal entry as "prog" and into screenshot names. The exit event sets ended, and Run
// loops until every entry has it.
struct Program {
  std::string path;
  HANDLE process = nullptr;  // owned by the debugging session
  bool ended = false;
};

// Describes a child control reported with its window's show: its dialog id, whether it is a
// button, its handle found by that id, and the last text journalled for it.
struct Control {
  int id;
  bool button;
  HWND hwnd = nullptr;
  // Each later text event is compared with this, so a set that changes nothing writes no entry.
  std::string text;
};

// Describes a top-level window seen through the hook. At its close, open turns false but the entry
// stays in windows_, so later events for that handle are recognised and dropped.
struct Window {
  DWORD pid;
  HWND hwnd;
  std::string title;
  std::vector<Control> controls;
  bool open = true;
};

// Describes a timed action for Run's loop, delivered once due_ms (milliseconds since start_) has
// passed. Each queued action sets only one of key, button or picture.
struct Pending {
  int64_t due_ms;
  HWND window;  // a press goes to this window; a key to the foreground
  std::string key;
  std::string button;
  bool picture = false;  // a screenshot of `window` instead
};

// A 24-bit BMP of what the screen shows of `window`.
bool SavePicture(HWND window, const std::wstring& file) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  const int width = r.right - r.left, height = r.bottom - r.top;
  // A rectangle of zero or negative size returns false before the screen is touched.
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // The bitmap is selected out of the memory DC again before GetDIBits, which requires a bitmap
  // that is not selected into any device context.
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  // A positive height asks for a bottom-up DIB, the row order a BMP file stores.
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // Pads each BMP row to a multiple of 4 bytes: for width 101, 303 bytes round up to 304.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  std::string pixels(stride * static_cast<DWORD>(height), '\0');
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  // The pixels follow the 14-byte file header and 40-byte info header directly, with no palette,
  // since a 24-bit image has none.
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  // The writes short-circuit, so the first failed write skips the rest, and the handle is still
  // closed below.
  const bool ok = WriteFile(out, &header, sizeof header, &done, nullptr) &&
                  WriteFile(out, &info, sizeof info, &done, nullptr) &&
                  WriteFile(out, pixels.data(),
                            static_cast<DWORD>(pixels.size()), &done, nullptr);
  CloseHandle(out);
  return ok;
}

// Runs one program: Run sets up the journal, the hook and the process, then loops over debug
// events and timed input until every program has ended or the timeout passes. Every handler below
// is called from that loop.
class Driver {
 public:
  explicit Driver(Options options) : options_(std::move(options)) {}
  int Run();

 private:
  // Measures from start_, which Run sets just before the program starts. Every journal time and
  // every due time uses this clock.
  int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start_)
        .count();
  }
  // Entries for a pid in programs_ get "prog" and "pid" in front of their fields. For any other
  // pid the fields are written as given.
  void Event(const std::string& ev, DWORD pid, JsonFields fields) {
    auto it = programs_.find(pid);
    if (it != programs_.end()) {
      fields.insert(fields.begin(), {{"prog", Json::Str(it->second.path)},
                                     {"pid", Json::Int(pid)}});
    }
    journal_.Write(NowMs(), ev, fields);
  }
  void OnDebugString(DWORD pid, const std::string& text);
  void OnShow(DWORD pid, const proto::Show& show);
  Window* Foreground();
  void Deliver(const Pending& input);
  void ReadRestartLog();
  bool AllEnded() const;

  Options options_;
  cedevice::Journal journal_;
  std::chrono::steady_clock::time_point start_;
  std::map<DWORD, Program> programs_;
  // Keyed by handle. shown_order_ records each show in order, so a handle shown again after its
  // close appears twice, and Foreground walks the list from its end.
  std::map<HWND, Window> windows_;
  std::vector<HWND> shown_order_;
  std::vector<Pending> pending_;
  std::wstring restart_log_;
  // Numbers the screenshot files in the order they are taken.
  int pictures_ = 0;
  // Holds the byte offset just past the last full line already journalled. The whole file is
  // reread each time, and this keeps each request from being written twice.
  size_t restart_read_ = 0;
};

// A show for a handle that is already open is ignored, so a window reported twice is journalled
// once. A handle shown again after its close counts as a new window.
void Driver::OnShow(DWORD pid, const proto::Show& show) {
  HWND hwnd = HwndOf(show.window);
  if (auto it = windows_.find(hwnd); it != windows_.end() && it->second.open) {
    return;  // shown already
  }
  Window w{pid, hwnd, show.title, {}, true};
  JsonFields texts;
  // Builds the button list as raw JSON text: for OK and Cancel it ends as ["OK", "Cancel"]. The
  // separator is added once anything follows the opening bracket.
  std::string buttons = "[";
  const bool message_box = show.kind == proto::TopLevelKind::kMessageBox;
  std::string message;
  for (const proto::ShownControl& c : show.controls) {
    w.controls.push_back(
        Control{c.id, c.button, GetDlgItem(hwnd, c.id), c.text});
    if (c.button) {
      buttons +=
          std::string(buttons.size() > 1 ? ", " : "") + Json::Str(c.text).text;
    } else {
      // Non-button texts go into an object keyed by the control id written in decimal.
      texts.push_back({std::to_string(c.id), Json::Str(c.text)});
      // In a message box, the control with id 0xFFFF supplies the text of the msgbox entry. A box
      // without such a control logs an empty text.
      if (c.id == 0xFFFF) message = c.text;
    }
  }
  if (message_box) {
    // Writes the msgbox entry before the show entry of the same window.
    Event("msgbox", pid,
          {{"caption", Json::Str(w.title)}, {"text", Json::Str(message)}});
  }
  windows_[hwnd] = w;
  shown_order_.push_back(hwnd);
  if (!options_.screenshots.empty()) {
    // Once it has painted itself.
    pending_.push_back(Pending{NowMs() + 300, hwnd, "", "", true});
  }
  Event("show", pid,
        {{"window", Json::Str(w.title)},
         {"texts", cedevice::Object(texts)},
         {"kind", Json::Str(proto::KindName(show.kind))},
         {"dialog", Json::Int(show.dialog)},
         {"buttons", Json::Raw(buttons + "]")}});
  // Tries each unused --press, in command-line order, against this window's buttons. The first
  // match is queued and the function returns, so one show takes at most one press, and the other
  // presses wait for later shows.
  for (Press& press : options_.presses) {
    if (press.used) continue;
    for (const Control& c : w.controls) {
      if (c.button && Lower(c.text) == Lower(press.button)) {
        press.used = true;
        pending_.push_back(
            Pending{NowMs() + static_cast<int64_t>(press.seconds * 1000), hwnd,
                    "", c.text});
        return;
      }
    }
  }
}

void Driver::OnDebugString(DWORD pid, const std::string& text) {
  static const std::string kTag = "selfextract-watch\t";
  // Output without the watch tag is the program's own and is ignored, as is a tagged line that
  // fails to decode.
  if (text.rfind(kTag, 0) != 0) return;
  const auto event =
      proto::DecodeUntimed(std::string_view(text).substr(kTag.size()));
  if (!event) return;
  if (const auto* show = std::get_if<proto::Show>(&*event)) {
    OnShow(pid, *show);
  } else if (const auto* close = std::get_if<proto::Close>(&*event)) {
    auto it = windows_.find(HwndOf(close->window));
    // A close for an unknown or already closed window writes nothing, so each window closes once
    // in the journal.
    if (it == windows_.end() || !it->second.open) return;
    it->second.open = false;
    Event("close", pid, {{"window", Json::Str(it->second.title)}});
  } else if (const auto* set = std::get_if<proto::Text>(&*event)) {
    // Texts of a window not shown yet come with its show; a text set to
    // what it already shows changes nothing on the screen.
    auto it = windows_.find(HwndOf(set->window));
    if (it == windows_.end() || !it->second.open) return;
    // Updates only the stored text of the control with that id. A text for an id that is not among
    // the controls is still journalled, under the title sent with the text rather than the stored
    // one.
    for (Control& c : it->second.controls) {
      if (c.id != set->control) continue;
      if (c.text == set->text) return;
      c.text = set->text;
    }
    Event("text", pid,
          {{"window", Json::Str(set->title)},
           {"control", Json::Int(set->control)},
           {"text", Json::Str(set->text)}});
  }
}

// Takes the most recently shown window that is still open as the foreground; the window manager is
// not asked. When the top window closes, the one shown before it becomes the foreground again.
Window* Driver::Foreground() {
  for (auto it = shown_order_.rbegin(); it != shown_order_.rend(); ++it) {
    auto w = windows_.find(*it);
    if (w != windows_.end() && w->second.open) return &w->second;
  }
  return nullptr;
}

void Driver::Deliver(const Pending& input) {
  Window* w = nullptr;
  // A press or picture looks up its own window and is dropped if that window has closed. A key
  // takes the Foreground window at the moment of delivery.
  if (input.window) {
    auto it = windows_.find(input.window);
    if (it != windows_.end()) w = &it->second;
  } else {
    w = Foreground();
  }
  if (!w || !w->open) return;
  if (input.picture) {
    std::string name = w->title.empty() ? "dialog" : w->title;
    std::string prog = programs_[w->pid].path;
    // For "\Temp\setup.exe" this gives "setup", so the third picture, of a window titled
    // "Install", is "3-setup-install.bmp". With no backslash, npos + 1 wraps to 0 and the whole
    // path is kept.
    prog = prog.substr(prog.find_last_of('\\') + 1);
    prog = prog.substr(0, prog.find('.'));
    const std::wstring file = options_.screenshots + L"\\" +
                              std::to_wstring(++pictures_) + L"-" + Wide(prog) +
                              L"-" + Wide(Lower(name)) + L".bmp";
    if (!SavePicture(w->hwnd, file)) {
      std::fprintf(stderr, "driver: no picture of %s\n", name.c_str());
    }
    return;
  }
  if (!input.key.empty()) {
    Event("key", w->pid,
          {{"window", Json::Str(w->title)}, {"key", Json::Str(input.key)}});
    // Keys go where the keyboard would send them: the control with the
    // focus, or the window itself.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = w->hwnd;
    // Asks GetGUIThreadInfo about the thread that owns the window. The focus handle is used only
    // if it is a child of this window; otherwise the key goes to the window itself.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(w->hwnd, nullptr), &info) &&
        info.hwndFocus && IsChild(w->hwnd, info.hwndFocus)) {
      target = info.hwndFocus;
    }
    // Posts only WM_KEYDOWN, with lParam 1 as the repeat count; no WM_KEYUP or WM_CHAR follows.
    PostMessageW(target, WM_KEYDOWN,
                 input.key == "enter" ? VK_RETURN : VK_ESCAPE, 1);
    return;
  }
  // Matches the button by its current stored text. If a text event changed that text after the
  // press was queued, nothing is journalled and nothing is posted.
  for (const Control& c : w->controls) {
    if (c.button && c.text == input.button) {
      Event("press", w->pid,
            {{"window", Json::Str(w->title)}, {"button", Json::Str(c.text)}});
      // The click's notification, as the button sends it; BM_CLICK would
      // wait for the window manager to activate the window.
      PostMessageW(w->hwnd, WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(c.hwnd));
      return;
    }
  }
}

// Lines "<process id> <program path>", one per request.
void Driver::ReadRestartLog() {
  // Opens the log with read and write sharing so the program can keep appending while it is read.
  // A missing file, meaning no request yet, returns at once.
  HANDLE file = CreateFileW(restart_log_.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string data;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    data.append(buffer, n);
  }
  CloseHandle(file);
  // A last line without its newline is left for a later call, once it is complete.
  for (size_t nl; (nl = data.find('\n', restart_read_)) != std::string::npos;) {
    const std::string line = data.substr(restart_read_, nl - restart_read_);
    restart_read_ = nl + 1;
    // strtoul takes only the leading number; the path after it is not used. The entry carries prog
    // and pid only when that number is in programs_.
    const DWORD pid =
        static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10));
    // A desktop machine is not restarted: the request returns, as on a
    // device run with --reboot returns.
    Event("reboot", pid, {});
  }
}

// Also returns true for an empty map, which is why Run's loop checks programs_.empty() as well.
bool Driver::AllEnded() const {
  for (const auto& [pid, p] : programs_) {
    if (!p.ended) return false;
  }
  return true;
}

// Returns 2 when the journal, hook or process cannot be set up, 1 on timeout, and 0 when every
// program has ended.
int Driver::Run() {
  std::string error;
  if (!journal_.Open(options_.journal, &error)) {
    std::fprintf(stderr, "driver: %s\n", error.c_str());
    return 2;
  }
  WCHAR self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self);
  // Keeps the directory with its trailing separator: "C:\t\driver.exe" gives "C:\t\", so watch.dll
  // is loaded from beside the driver.
  dir.resize(dir.find_last_of(L"\\/") + 1);
  HMODULE watch = LoadLibraryW((dir + L"watch.dll").c_str());
  using StartFn = HHOOK (*)();
  auto start_watch = watch ? reinterpret_cast<StartFn>(reinterpret_cast<void*>(
                                 GetProcAddress(watch, "StartWatch")))
                           : nullptr;
  // A missing DLL, a missing StartWatch export, or a null hook from it all end the run with 2.
  HHOOK hook = start_watch ? start_watch() : nullptr;
  if (!hook) {
    std::fprintf(stderr,
                 "driver: cannot set the window watch (watch.dll): %lu\n",
                 GetLastError());
    return 2;
  }
  // Wine's own processes outlive this run, and with them a hook left set.
  struct Unhook {
    HHOOK hook;
    ~Unhook() { UnhookWindowsHookEx(hook); }
  } unhook{hook};
  // Names the log after the journal with ".restarts" added, and deletes it first so requests from
  // an earlier run are not read. The variable is set before CreateProcessW, whose null environment
  // argument passes this process's environment to the program.
  restart_log_ = Wide(options_.journal) + L".restarts";
  DeleteFileW(restart_log_.c_str());
  SetEnvironmentVariableW(L"SELFEXTRACT_RESTART_LOG", restart_log_.c_str());

  const std::wstring app = WindowsPath(options_.program);
  // Quotes the program path so blanks in it stay one token; ArgumentsOf drops exactly that token
  // again.
  std::wstring line = L"\"" + app + L"\"";
  if (!options_.command_line.empty())
    line += L" " + Wide(options_.command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION pi{};
  // Set before the keys are queued and the process is created, so key seconds and every journal
  // time count from here.
  start_ = std::chrono::steady_clock::now();
  for (const Key& k : options_.keys) {
    pending_.push_back(
        Pending{static_cast<int64_t>(k.seconds * 1000), nullptr, k.key, ""});
  }
  // Paths from the root are the device's: the current drive is C:.
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE,
                      DEBUG_PROCESS, nullptr, L"C:\\", &startup, &pi)) {
    std::fprintf(stderr, "driver: cannot start %s: error %lu\n",
                 options_.program.c_str(), GetLastError());
    return 2;
  }
  // These handles are not needed, because the CREATE_PROCESS event brings its own process handle,
  // which is kept in Program.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  bool timed_out = false;
  std::vector<DWORD> detach;
  // Continues until at least one program has started and all have ended; the timeout check below
  // is the only other way out.
  while (!AllEnded() || programs_.empty()) {
    DEBUG_EVENT ev{};
    // The 5 ms wait keeps the loop turning, so due input and the timeout are checked even when no
    // debug event arrives.
    if (WaitForDebugEvent(&ev, 5)) {
      // A request is written before anything the program does after it.
      ReadRestartLog();
      DWORD status = DBG_CONTINUE;
      switch (ev.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT: {
          const auto& info = ev.u.CreateProcessInfo;
          // Closed at once, so the program's file can be deleted.
          if (info.hFile) CloseHandle(info.hFile);
          WCHAR path[MAX_PATH] = {0};
          DWORD size = MAX_PATH;
          QueryFullProcessImageNameW(info.hProcess, 0, path, &size);
          const std::string device_path = DevicePath(path);
          // Compares the prefix case-insensitively through Lower. Such a process is detached only
          // after its event is continued below.
          if (Lower(device_path).rfind("\\windows\\system32\\", 0) == 0) {
            // Wine's own (the desktop process): not the package's.
            detach.push_back(ev.dwProcessId);
            break;
          }
          Program& p = programs_[ev.dwProcessId];
          p.path = device_path;
          p.process = info.hProcess;
          // Called after path is set, so the start entry already carries prog and pid.
          Event("start", ev.dwProcessId,
                {{"cmdline",
                  Json::Str(ArgumentsOf(CommandLineOf(info.hProcess)))}});
          break;
        }
        case EXIT_PROCESS_DEBUG_EVENT: {
          auto it = programs_.find(ev.dwProcessId);
          // Exits of detached Wine processes write nothing.
          if (it == programs_.end()) break;
          Program& p = it->second;
          p.ended = true;
          Event(
              "exit", ev.dwProcessId,
              {{"code",
                Json::Int(static_cast<int32_t>(ev.u.ExitProcess.dwExitCode))}});
          break;
        }
        case LOAD_DLL_DEBUG_EVENT:
          if (ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
          break;
        case OUTPUT_DEBUG_STRING_EVENT: {
          const auto& info = ev.u.DebugString;
          auto it = programs_.find(ev.dwProcessId);
          // Unicode strings, and strings from processes not in programs_, are ignored.
          if (it != programs_.end() && !info.fUnicode) {
            std::string text(info.nDebugStringLength, '\0');
            SIZE_T done = 0;
            if (ReadProcessMemory(it->second.process, info.lpDebugStringData,
                                  text.data(), text.size(), &done)) {
              // strnlen cuts the text at the first null within the bytes actually read.
              text.resize(strnlen(text.c_str(), done));
              OnDebugString(ev.dwProcessId, text);
            }
          }
          break;
        }
        case EXCEPTION_DEBUG_EVENT:
          // Only the breakpoint that every debugged start makes is ours.
          if (ev.u.Exception.ExceptionRecord.ExceptionCode !=
              EXCEPTION_BREAKPOINT) {
            // Any other exception is passed back unhandled, so the program's own handlers, or the
            // system's, deal with it.
            status = DBG_EXCEPTION_NOT_HANDLED;
          }
          break;
        default:
          break;
      }
      ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
      for (DWORD pid : detach) DebugActiveProcessStop(pid);
      detach.clear();
    }
    ReadRestartLog();
    const int64_t now = NowMs();
    for (size_t k = 0; k < pending_.size();) {
      // A press or picture is ready once it is due. A key must also wait until some window is
      // open, so a key due before any window shows goes to the first one.
      const bool ready = pending_[k].due_ms <= now &&
                         (pending_[k].window || Foreground() != nullptr);
      if (ready) {
        const Pending input = pending_[k];
        // The entry is copied before the erase moves later entries into its slot. k is not
        // advanced, so the moved entry is checked next.
        pending_.erase(pending_.begin() + static_cast<long>(k));
        Deliver(input);
      } else {
        ++k;
      }
    }
    // Measured from start_ like everything else: --timeout 60 ends the run at the first check
    // after 60000 ms.
    if (now > static_cast<int64_t>(options_.timeout_seconds * 1000)) {
      timed_out = true;
      journal_.Write(now, "timeout", {});
      for (auto& [pid, p] : programs_) {
        if (!p.ended) TerminateProcess(p.process, 1);
      }
      break;
    }
  }
  // Programs not yet reported ended are detached from this debugger before the driver returns.
  for (auto& [pid, p] : programs_) {
    if (!p.ended) DebugActiveProcessStop(pid);
  }
  return timed_out ? 1 : 0;
}

// Prints the message and the usage text to stderr and returns 2, so callers can return it as the
// exit code; --help exits 0 instead.
int Usage(const char* message) {
  std::fprintf(stderr,
               "driver: %s\n"
               "usage: driver --journal FILE [--press BUTTON[@SECONDS]]...\n"
               "              [--key enter|escape@SECONDS]... [--timeout "
               "SECONDS]\n"
               "              [--screenshots FOLDER]\n"
               "              DEVICE-PATH [COMMAND-LINE]\n"
               "       driver --hold\n"
               "Runs DEVICE-PATH (drive C: is the device) under Wine and "
               "writes cedevice's journal. --hold waits for its standard\n"
               "input to end, keeping Wine's own processes up between "
               "runs.\n",
               message);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = Utf8(argv[i]);
    // Takes the next argument as the option's value and steps i past it. At the end of the list it
    // returns false and leaves out unchanged.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = Utf8(argv[++i]);
      return true;
    };
    if (a == "--help" || a == "-h") {
      Usage("the Wine side of the conformance tests");
      return 0;
    }
    std::string v;
    if (a == "--hold") {
      // Wine stops its own processes when the last program ends and
      // starts them again with the next one, which costs seconds a run.
      // The desktop is made now, so that no later program starts it.
      GetDesktopWindow();
      // The "ready" line tells whoever reads stdout that the desktop is up. The loop below reads
      // stdin until end of file or an error; any arguments after --hold are not looked at.
      std::printf("ready\n");
      std::fflush(stdout);
      char c;
      while (std::fread(&c, 1, 1, stdin) == 1) {
      }
      return 0;
    }
    if (a == "--journal") {
      if (!value(&options.journal)) return Usage("--journal needs a file");
    } else if (a == "--screenshots") {
      if (!value(&v)) return Usage("--screenshots needs a folder");
      options.screenshots = Wide(v);
    } else if (a == "--timeout") {
      if (!value(&v)) return Usage("--timeout needs seconds");
      // atof gives 0 for text that is not a number, and a timeout of 0 ends the run at its first
      // check.
      options.timeout_seconds = std::atof(v.c_str());
    } else if (a == "--press" || a == "--key") {
      if (!value(&v)) return Usage("--press and --key need a value");
      // Splits the value at the last '@': "Save @ Exit@3" gives the button "Save @ Exit" at 3
      // seconds. Without an '@', substr(0, npos) keeps the whole value and the time is 0.
      const size_t at = v.rfind('@');
      const std::string what = v.substr(0, at);
      const double seconds =
          at == std::string::npos ? 0 : std::atof(v.c_str() + at + 1);
      if (a == "--press") {
        options.presses.push_back({what, seconds});
      } else if (what == "enter" || what == "escape") {
        options.keys.push_back({what, seconds});
      } else {
        return Usage("--key takes enter or escape");
      }
    } else if (!a.empty() && a[0] == '-' && a.size() > 1 && a[1] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      positional.push_back(a);
    }
  }
  // Needs exactly one or two positionals: the program, then its whole command line as one
  // argument.
  if (options.journal.empty() || positional.empty() || positional.size() > 2) {
    return Usage("a journal and a program are needed");
  }
  options.program = positional[0];
  if (positional.size() == 2) options.command_line = positional[1];
  return Driver(std::move(options)).Run();
}
