// The sfxpack commands, each taking the arguments after its name and
// returning the exit status: 0 success, 1 a bad package or input, 2 wrong
// usage.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_COMMANDS_H_
#define SELFEXTRACT_TOOLS_SFXPACK_COMMANDS_H_

#include <string>
#include <vector>

namespace sfxpack {

enum Exit { kExitOk = 0, kExitBad = 1, kExitUsage = 2 };

int RunCreate(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);

// Prints "sfxpack: MESSAGE" to standard error and returns `status`.
int Fail(int status, const std::string& message);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_COMMANDS_H_
