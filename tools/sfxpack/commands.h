// The sfxpack commands, each taking the arguments after its name and
// returning the exit status: 0 success, 1 a bad package or input, 2 wrong
// usage.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_COMMANDS_H_
#define SELFEXTRACT_TOOLS_SFXPACK_COMMANDS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace sfxpack {

enum Exit { kExitOk = 0, kExitBad = 1, kExitUsage = 2 };

int RunCreate(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunCat(const std::vector<std::string>& args);
int RunRemover(const std::vector<std::string>& args);
// 0 the packages install the same, 1 they differ, 2 trouble.
int RunDiff(const std::vector<std::string>& args);

// Prints "sfxpack: MESSAGE" to standard error and returns `status`.
int Fail(int status, const std::string& message);

struct PackageArguments {
  std::string package;
  bool json = false;
  bool quiet = false;  // nothing but errors
  bool human = false;  // sizes in KiB and MiB (list)
};

// Reads "PACKAGE [--json] [--quiet] [--human] [--]" for `command`: -1 to go on,
// or the exit status when help was shown or the usage is wrong. --human
// only where `human` is allowed.
int ParsePackageArguments(const char* command, const char* help,
                          const std::vector<std::string>& args, bool human,
                          PackageArguments* out);

// `args` with each "--name=value" split in two where --name is one of
// `with_value`; a value taken by such an option, and all after "--", stay
// as they are.
std::vector<std::string> SplitOptionValues(
    const std::vector<std::string>& args,
    const std::vector<std::string>& with_value);

// Prints "sfxpack COMMAND: MESSAGE" and a pointer to the command's help on
// standard error; returns kExitUsage.
int UsageError(const char* command, const std::string& message);

// "1.5 KiB", "3.0 MiB": a size for people.
std::string HumanSize(uint64_t bytes);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_COMMANDS_H_
