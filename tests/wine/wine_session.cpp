// The conformance run's Wine: the platforms, and per run a prefix, an X
// display and a persistent server.
#include "wine/wine_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// Wine as root writes read-only files regardless, which no Windows does:
// the session runs it as this unprivileged user instead.
constexpr uid_t kNobody = 65534;

// What a run needs of a mingw build, and of that the suite's own programs,
// which the session copies where Wine's user reaches them.
constexpr const char* kWindowsPrograms[] = {
    "sfxstub.exe", "sweeper.exe", "driver.exe", "watch.dll", "file_table.exe"};
constexpr const char* kSuitePrograms[] = {"driver.exe", "watch.dll",
                                          "file_table.exe"};

std::string WindowsPath(const std::string& host_path) {
  std::string p = "Z:" + host_path;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

// Starts the X server on a free display and returns it as ":N".
pid_t StartXvfb(std::string* display) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> argv = {SELFEXTRACT_XVFB, "-displayfd", fd,
                                   "-screen",        "0",          "800x600x24",
                                   "-nolisten",      "tcp"};
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr,
                             ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  *display = ":" + number;
  return pid;
}

}  // namespace

const WinePlatform* WinePlatform::Named(const std::string& name) {
  // Each architecture needs its own loader and prefix: a 32-bit prefix
  // cannot start 64-bit programs, and Debian's `wine` script picks the
  // 32-bit loader whenever it is installed.
  static const WinePlatform kPlatforms[] = {
      {"x64", SELFEXTRACT_WINE_LOADER_X64, "win64", SELFEXTRACT_WINDOWS_BIN_X64,
       "mingw"},
      {"x86", SELFEXTRACT_WINE_LOADER_X86, "win32", SELFEXTRACT_WINDOWS_BIN_X86,
       "mingw32"}};
  for (const WinePlatform& platform : kPlatforms) {
    if (platform.name == name) return &platform;
  }
  return nullptr;
}

std::vector<std::string> WinePlatform::Missing() const {
  std::vector<std::string> missing;
  auto need = [&](const std::string& what, const std::string& path) {
    if (path.empty()) {
      missing.push_back(what +
                        ": not found when this build was configured "
                        "(scripts/ensure-packages --wine, then configure "
                        "again)");
    } else if (::access(path.c_str(), X_OK) != 0) {
      missing.push_back(what + ": no program " + path);
    }
  };
  need("the Wine loader for " + name + " (WINEARCH=" + winearch + ")", loader);
  need("wineserver", SELFEXTRACT_WINESERVER);
  need("the X server (Xvfb)", SELFEXTRACT_XVFB);
  if (::geteuid() == 0) {
    need("setpriv (Wine runs as nobody)", SELFEXTRACT_SETPRIV);
  }
  std::string lacking;
  for (const char* file : kWindowsPrograms) {
    if (fs::exists(fs::path(windows_bin) / file)) continue;
    lacking += std::string(lacking.empty() ? "" : ", ") + file;
  }
  if (!lacking.empty()) {
    missing.push_back("the " + name + " Windows build: " + windows_bin +
                      " lacks " + lacking + " (cmake --preset " + preset +
                      " && cmake --build --preset " + preset + ")");
  }
  return missing;
}

WineSession* WineSession::Get(const WinePlatform& platform, std::string* why) {
  struct Started {
    std::unique_ptr<WineSession> session;
    std::string failure;
  };
  static std::mutex mutex;
  static std::map<std::string, Started> sessions;
  std::lock_guard lock(mutex);
  auto [it, fresh] = sessions.try_emplace(platform.name);
  Started& started = it->second;
  if (fresh) {
    started.session.reset(new WineSession(platform));
    if (!started.session->Start(&started.failure)) started.session.reset();
  }
  *why = started.failure;
  return started.session.get();
}

bool WineSession::Start(std::string* why) {
  std::string pattern = "/tmp/selfextract-wine-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    *why = "no temporary folder";
    return false;
  }
  dir_ = pattern;
  prefix_ = dir_ + "/prefix";
  as_nobody_ = ::geteuid() == 0;
  // The Windows programs of the tests, where the user Wine runs as can
  // reach them (a build tree below /root is out of its reach).
  fs::create_directories(dir_ + "/bin");
  for (const char* file : kSuitePrograms) {
    fs::copy_file(fs::path(platform_.windows_bin) / file,
                  fs::path(dir_) / "bin" / file);
  }
  GiveToWine(dir_);
  xvfb_ = StartXvfb(&display_);
  if (xvfb_ < 0) {
    *why = "the X server (Xvfb) did not start";
    return false;
  }
  // The server stays for the whole run, so each program starts at once.
  ProcessResult server = Wine({SELFEXTRACT_WINESERVER, "-p"});
  ProcessResult boot = Wine({platform_.loader, "wineboot", "-i"});
  if (!fs::exists(prefix_ + "/drive_c/windows/system32")) {
    *why = "wineboot (" + platform_.loader +
           ", WINEARCH=" + platform_.winearch +
           ") made no prefix: " + boot.err + server.err;
    return false;
  }
  // Windows unmanaged by any window manager: hiding one does not wait for
  // the manager that Xvfb does not have.
  Wine({platform_.loader, "reg", "add", "HKCU\\Software\\Wine\\X11 Driver",
        "/v", "Managed", "/d", "N", "/f"});
  // Wine ends its own processes (services, desktop) with the last program
  // and starts them again with the next, which costs seconds a run; they
  // would also inherit that run's output pipes and outlive it.
  holder_ = std::make_unique<RunningProcess>(
      WineCommand(
          {platform_.loader, WindowsPath(ProgramPath("driver.exe")), "--hold"}),
      WineEnvironment());
  // A Windows program ends its lines with CR LF.
  if (holder_->ReadLine().rfind("ready", 0) != 0) {
    *why = "driver.exe --hold did not start under " + platform_.loader +
           " (WINEARCH=" + platform_.winearch + "); Wine said why above";
    return false;
  }
  return true;
}

WineSession::~WineSession() {
  if (holder_) holder_->Finish();
  if (!prefix_.empty()) Wine({SELFEXTRACT_WINESERVER, "-k"});
  if (xvfb_ > 0) {
    ::kill(xvfb_, SIGTERM);
    ::waitpid(xvfb_, nullptr, 0);
  }
  if (!dir_.empty() && !std::getenv("SELFEXTRACT_KEEP_WINE")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

void WineSession::GiveToWine(const std::string& path) const {
  if (!as_nobody_) return;
  if (::chown(path.c_str(), kNobody, kNobody) != 0) return;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return;
  for (auto it = fs::recursive_directory_iterator(path, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) continue;
  }
}

std::vector<std::string> WineSession::WineCommand(
    const std::vector<std::string>& argv) const {
  std::vector<std::string> full;
  if (as_nobody_) {
    full = {SELFEXTRACT_SETPRIV, "--reuid=65534", "--regid=65534",
            "--clear-groups", "--"};
  }
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

std::vector<std::string> WineSession::WineEnvironment() const {
  // The loader is named, not left to a script that picks one: Wine starts
  // every further program of the prefix with WINELOADER.
  return {"WINEPREFIX=" + prefix_,
          "WINEARCH=" + platform_.winearch,
          "WINELOADER=" + platform_.loader,
          "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=",
          "DISPLAY=" + display_,
          "HOME=" + dir_,
          "XDG_RUNTIME_DIR=" + dir_,
          "LC_ALL=C.UTF-8"};
}

ProcessResult WineSession::Wine(const std::vector<std::string>& argv) const {
  return RunProcess(WineCommand(argv), WineEnvironment());
}

std::string WineSession::ProgramPath(const std::string& name) const {
  return dir_ + "/bin/" + name;
}

bool WineSession::IsWineOwn(const std::string& path) {
  return path == "users" || path.rfind("users/", 0) == 0;
}

ProcessResult WineSession::RunDriver(const std::string& device,
                                     const std::string& journal,
                                     const std::vector<std::string>& args) {
  GiveToWine(fs::path(journal).parent_path().string());
  std::vector<std::string> driver_args = {"--journal", WindowsPath(journal)};
  driver_args.insert(driver_args.end(), args.begin(), args.end());
  return RunProgram(device, ProgramPath("driver.exe"), driver_args);
}

ProcessResult WineSession::RunProgram(const std::string& device,
                                      const std::string& exe,
                                      const std::vector<std::string>& args) {
  // Wine finds its own programs on C:, so the device lends it the
  // prefix's system folder for the run.
  std::error_code ec;
  fs::path windows = fs::path(device) / "windows";
  for (const auto& entry : fs::directory_iterator(device, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    if (name == "windows") windows = entry.path();
  }
  const bool lent_windows = !fs::exists(windows);
  fs::create_directories(windows, ec);
  fs::create_directory_symlink(prefix_ + "/drive_c/windows/system32",
                               windows / "system32", ec);
  const std::string drive = prefix_ + "/dosdevices/c:";
  fs::remove(drive, ec);
  fs::create_directory_symlink(device, drive, ec);
  GiveToWine(device);
  std::vector<std::string> argv = {platform_.loader, WindowsPath(exe)};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = Wine(argv);
  fs::remove(windows / "system32", ec);
  if (lent_windows && fs::is_empty(windows, ec)) fs::remove(windows, ec);
  return r;
}

}  // namespace testing_support
