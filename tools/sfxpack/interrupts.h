// What an interrupted sfxpack leaves behind: on SIGINT or SIGTERM it
// removes the one path registered as unfinished and exits 130 or 143.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_INTERRUPTS_H_
#define SELFEXTRACT_TOOLS_SFXPACK_INTERRUPTS_H_

#include <string>

namespace sfxpack {

// Blocks SIGINT and SIGTERM in this thread and every thread made after it,
// and starts the thread that takes them. Call before any other thread.
void CatchInterrupts();

// `path` is removed on an interrupt: a file, or a folder with all in it;
// "" for nothing.
void RemoveOnInterrupt(const std::string& path);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_INTERRUPTS_H_
