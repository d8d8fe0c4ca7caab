// Windows build: an exception that nobody catches ends the program at once,
// as it does on the device. The runtime's own handler would print its type
// through the C++ demangler, which alone adds 45 KB to each program.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
