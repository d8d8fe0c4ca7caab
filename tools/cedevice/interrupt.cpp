// The noted signal, kept by an async-signal-safe handler.
#include "cedevice/interrupt.h"

#include <signal.h>

#include <csignal>

namespace cedevice {

namespace {

volatile std::sig_atomic_t g_signal = 0;

void Note(int signal) {
  if (g_signal == 0) g_signal = signal;
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the supervisor's wait ends at once.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() { return g_signal; }

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace cedevice
