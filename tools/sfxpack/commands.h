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

// Reads "PACKAGE [--json]" for `command`: -1 to go on, or the exit status
// when help was shown or the usage is wrong.
int ParsePackageArguments(const char* command, const char* help,
                          const std::vector<std::string>& args,
                          std::string* package, bool* json);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_COMMANDS_H_
