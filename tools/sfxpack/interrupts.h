// What an interrupted sfxpack leaves behind: on SIGINT or SIGTERM it
// removes the one path registered as unfinished and exits 130 or 143.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_INTERRUPTS_H_
#define SELFEXTRACT_TOOLS_SFXPACK_INTERRUPTS_H_

#include <functional>
#include <string>

namespace sfxpack {

// Blocks SIGINT and SIGTERM in this thread and every thread made after it,
// and starts the thread that takes them. Call before any other thread.
void CatchInterrupts();

// `path` is removed on an interrupt: a file, or a folder with all in it;
// "" for nothing.
void RemoveOnInterrupt(const std::string& path);

// Runs `make`, which makes `path` (a file, or folders up to and below
// it), and registers `path` as above when it says it made something, in
// one step: an interrupt finds either nothing made or `path` registered.
void MakeRemovedOnInterrupt(const std::string& path,
                            const std::function<bool()>& make);

// Creates the file `path` exclusively, so: the descriptor, or -1 with
// errno set.
int CreateRemovedOnInterrupt(const std::string& path);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_INTERRUPTS_H_
