// Runs a tool for its help texts. The build fails here, rather than
// shipping a page that has drifted from the tool, when a text and the
// command list disagree.
#include "helpdoc/tool_help.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

// The process environment, handed unchanged to each spawned tool.
extern char** environ;

namespace helpdoc {

namespace {

// Spawns argv[0] as a path, since posix_spawn does no PATH search, and appends everything the
// child writes to standard output to *out. Standard error stays inherited, so the tool's own
// messages reach the build log. Succeeds only when the child exits normally with status 0.
bool RunForOutput(const std::vector<std::string>& argv, std::string* out,
                  std::string* error) {
  int pipe_fds[2];
  // O_CLOEXEC keeps the read end, and the original write end, out of the child; only the dup2 copy
  // on standard output stays open there.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr,
                                    pointers.data(), environ);
  // The parent's write end is closed before reading so that read() sees end of file once the child
  // exits; left open, the loop below would never end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string command;
  // The command joined by spaces, for error messages only; for example "tool build --help".
  for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    *error = command + ": " + std::strerror(spawned);
    return false;
  }
  char buffer[4096];
  // An interrupted read is retried. End of file or any other error ends the loop, keeping what was
  // already read.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      out->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  // Retried on EINTR so that the child is always reaped before its status is examined.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal, or one that exits nonzero, fails even when its output was read in
  // full.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = command + ": did not exit with status 0";
    return false;
  }
  return true;
}

}  // namespace

// help->name and help->top are filled before any check, so on failure *help is partly filled.
// command_texts is read in parallel with commands and needs at least as many entries.
bool MakeToolHelp(const std::string& name, const std::string& top_text,
                  const std::vector<std::string>& commands,
                  const std::vector<std::string>& command_texts, ToolHelp* help,
                  std::string* error) {
  help->name = name;
  help->top = ParseHelp(top_text);
  // The trailing space is required, so a text that begins "usage: NAME" followed by a newline
  // fails.
  if (!top_text.starts_with("usage: " + name + " ")) {
    *error = name + " --help: does not begin with 'usage: " + name + "'";
    return false;
  }
  // Every table row whose term does not begin with '-' counts as a listed command; options are
  // left out.
  std::set<std::string> listed;
  for (const Block& block : help->top) {
    if (block.kind != Block::Kind::kTable) continue;
    for (const Row& row : block.rows) {
      if (!row.term.starts_with('-')) listed.insert(row.term);
    }
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string& command = commands[i];
    // erase returns 0 both for a command missing from the help and for the second copy of a
    // command named twice in commands, so duplicates fail here as well.
    if (!listed.erase(command)) {
      *error = name + " --help: does not list the command " + command;
      return false;
    }
    const std::string usage = "usage: " + name + " " + command;
    const std::string& text = command_texts[i];
    // The usage must end at a space, a newline or the end of the text. For the command "build",
    // "usage: tool buildall" is rejected even though it begins with "usage: tool build".
    if (!text.starts_with(usage) ||
        (text.size() > usage.size() && text[usage.size()] != ' ' &&
         text[usage.size()] != '\n')) {
      *error =
          name + " " + command + " --help: does not begin with '" + usage + "'";
      return false;
    }
    help->commands.push_back({command, ParseHelp(text)});
  }
  // Whatever remains is in the help but not in commands; only the alphabetically first such name
  // is reported.
  if (!listed.empty()) {
    *error = name + " --help: lists the command " + *listed.begin() +
             ", which the build does not";
    return false;
  }
  return true;
}

// Runs the top-level help first, then each command's in order, and stops at the first run that
// fails, with RunForOutput's message in *error.
bool ReadToolHelp(const std::string& program, const std::string& name,
                  const std::vector<std::string>& commands, ToolHelp* help,
                  std::string* error) {
  std::string top;
  if (!RunForOutput({program, "--help"}, &top, error)) return false;
  std::vector<std::string> texts(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    if (!RunForOutput({program, commands[i], "--help"}, &texts[i], error)) {
      return false;
    }
  }
  return MakeToolHelp(name, top, commands, texts, help, error);
}

}  // namespace helpdoc
