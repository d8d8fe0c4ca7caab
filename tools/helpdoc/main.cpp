// helpdoc: makes a tool's man page and bash completion from the tool's own
// --help texts, so the help stays the one description of the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "common/host_file.h"
#include "helpdoc/completion.h"
#include "helpdoc/man_page.h"
#include "helpdoc/tool_help.h"

namespace {

// Printed on stderr for each usage error, which exits with 2; failures while working exit with 1
// through Fail.
const char kUsage[] =
    "usage: helpdoc man --program PATH --name NAME --commands A,B,...\n"
    "                   --version V --date YYYY-MM-DD --extra FILE -o OUT\n"
    "       helpdoc bash --program PATH --name NAME --commands A,B,... -o "
    "OUT\n"
    "Runs PATH --help and PATH COMMAND --help for each command and writes\n"
    "the man page (with the sections of FILE) or the bash completion.\n";

// Empty pieces are skipped, so 'a,,b,' gives a and b, and an empty --commands gives no commands.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "helpdoc: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string mode = argv[1];
  std::string program, name, commands, version, date, extra, output;
  // Every option takes the next argument as its value; an unknown option or one with nothing after
  // it is a usage error, and a repeated option keeps its last value.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string* target = arg == "--program"    ? &program
                          : arg == "--name"     ? &name
                          : arg == "--commands" ? &commands
                          : arg == "--version"  ? &version
                          : arg == "--date"     ? &date
                          : arg == "--extra"    ? &extra
                          : arg == "-o"         ? &output
                                                : nullptr;
    if (target == nullptr || i + 1 >= argc) {
      std::fprintf(stderr, "helpdoc: unexpected argument '%s'\n%s", arg.c_str(),
                   kUsage);
      return 2;
    }
    *target = argv[++i];
  }
  const bool man = mode == "man";
  // Both modes need --program, --name and -o; man also needs --version, --extra and a --date of
  // ten characters, the length of YYYY-MM-DD.
  if ((!man && mode != "bash") || program.empty() || name.empty() ||
      output.empty() ||
      (man && (version.empty() || date.size() != 10 || extra.empty()))) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::string error, text;
  helpdoc::ToolHelp help;
  if (!helpdoc::ReadToolHelp(program, name, SplitCommas(commands), &help,
                             &error)) {
    return Fail(error);
  }
  if (man) {
    std::string extra_text;
    std::vector<helpdoc::Section> sections;
    if (!tools::ReadWholeFile(extra, &extra_text, &error)) return Fail(error);
    // Errors from the sections or the page are reported against the extra file's path.
    if (!helpdoc::ParseSections(extra_text, &sections, &error) ||
        !helpdoc::ManPage(help, sections, {version, date}, &text, &error)) {
      return Fail(extra + ": " + error);
    }
  } else {
    text = helpdoc::BashCompletion(help);
  }
  // The text is complete before the output is touched; the callback writes all of it to the
  // descriptor it is given, with mode 0644.
  if (!tools::WriteAtomically(
          output, 0644,
          [&](int fd, std::string* why) {
            return tools::WriteAll(fd, text.data(), text.size(), why);
          },
          &error)) {
    return Fail(error);
  }
  return 0;
}
