// The interrupt thread. Signals are taken by sigwait in a thread of their
// own rather than in a handler, so the cleanup may use any call: a folder
// is removed with all it holds, which no async-signal-safe call can do.
#include "sfxpack/interrupts.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "device/mutex.h"

namespace sfxpack {

namespace {

device::Mutex g_lock;
std::string g_path GUARDED_BY(g_lock);

void Say(const char* text) {
  // The main thread may hold stdio's lock; write(2) needs none.
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Ends the process with the lock held, which the analysis cannot follow.
[[noreturn]] void TakeInterrupts(sigset_t set) NO_THREAD_SAFETY_ANALYSIS {
  int signal = 0;
  while (::sigwait(&set, &signal) != 0) {
  }
  // Held until the exit: the main thread cannot register another path or
  // finish a rename meanwhile.
  g_lock.Lock();
  if (!g_path.empty()) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The main thread may still be making files in the folder: try again
    // until none is left.
    for (int tries = 0; tries < 100; ++tries) {
      fs::remove_all(g_path, ec);
      if (!fs::exists(fs::symlink_status(g_path, ec))) break;
    }
  }
  Say(signal == SIGINT ? "sfxpack: interrupted\n" : "sfxpack: terminated\n");
  ::_exit(128 + signal);
}

}  // namespace

void CatchInterrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(TakeInterrupts, set).detach();
}

void RemoveOnInterrupt(const std::string& path) {
  device::MutexLock lock(&g_lock);
  g_path = path;
}

void MakeRemovedOnInterrupt(const std::string& path,
                            const std::function<bool()>& make) {
  // Under the lock: the interrupt thread takes it and keeps it to the end,
  // so it runs either before anything is made or after it is registered.
  device::MutexLock lock(&g_lock);
  if (make()) g_path = path;
}

int CreateRemovedOnInterrupt(const std::string& path) {
  int fd = -1;
  MakeRemovedOnInterrupt(path, [&] {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  return fd;
}

}  // namespace sfxpack
