// SIGINT and SIGTERM as a request to end the run: caught once, and asked
// for where the runner can stop safely.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_INTERRUPT_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_INTERRUPT_H_

#include <string>

namespace cedevice {

// From now on SIGINT and SIGTERM interrupt blocking calls and are noted
// rather than ending cedevice.
void CatchInterrupts();
// The signal that came, or 0.
int InterruptSignal();
// "SIGINT", "SIGTERM".
std::string SignalName(int signal);

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_INTERRUPT_H_
