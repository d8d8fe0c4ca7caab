// RunProcess and RunningProcess over posix_spawn.
#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

// Keeps each inherited entry, in order, unless an entry of `env` has the same name (the text
// before the first '='). Then it appends all of `env`. With PATH=/x in `env`, the inherited PATH
// is dropped and PATH=/x comes last.
std::vector<std::string> MergedEnvironment(
    const std::vector<std::string>& env) {
  std::vector<std::string> merged;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& add : env) {
      if (add.substr(0, add.find('=')) == name) overridden = true;
    }
    if (!overridden) merged.push_back(entry);
  }
  merged.insert(merged.end(), env.begin(), env.end());
  return merged;
}

// The returned pointers point into `strings`, so those strings must stay alive and unchanged until
// posix_spawn has run. The trailing null ends the list, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// args[0] is used as a path, because posix_spawn does not search PATH. The dup2 actions place the
// given descriptors on 0, 1 and 2. The O_CLOEXEC pipe ends close at exec, but their duplicated
// copies stay open.
int Spawn(const std::vector<std::string>& argv,
          const std::vector<std::string>& env, int stdin_fd, int stdout_fd,
          int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = MergedEnvironment(env);
  auto arg_ptrs = Pointers(args);
  auto env_ptrs = Pointers(environment);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr,
                             arg_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

// Retries waitpid when it is interrupted (EINTR). Returns the exit status, or 128 plus the signal
// number for a program killed by a signal (SIGKILL gives 137), or -1 otherwise.
int Wait(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The parent closes its copies of the write ends right after the spawn. Without this, neither
  // pipe could reach end of file, and the loop below would never end.
  const int pid = Spawn(argv, env, null_fd, out[1], err[1]);
  ::close(null_fd);
  ::close(out[1]);
  ::close(err[1]);
  ProcessResult result;
  // Both pipes are read as data arrives, so a child that fills one pipe cannot stall while the
  // other is being read. POLLHUP counts too, so a closed pipe is read once more and returns 0.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      // A read of 0 or an error closes that pipe and sets its descriptor to -1, which poll then
      // skips. The loop ends when both pipes have ended.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  result.exit_code = Wait(pid);
  return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv,
                               const std::vector<std::string>& env) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // Standard error is this process's own descriptor 2, so the program's messages go straight to
  // the test's output.
  pid_ = Spawn(argv, env, in[0], out[1], 2);
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

RunningProcess::~RunningProcess() {
  if (pid_ > 0) Finish();
}

std::string RunningProcess::ReadLine() {
  std::string line;
  char c;
  while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

int RunningProcess::Finish() {
  // Closing standard input comes before the wait: a program that reads until end of input exits
  // only once its input is closed.
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  const int code = Wait(pid_);
  pid_ = -1;
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  return code;
}

std::string BinDir() { return SELFEXTRACT_BIN_DIR; }

std::string ToolDir() { return SELFEXTRACT_TOOL_DIR; }

std::string HelperDir() { return SELFEXTRACT_HELPER_DIR; }

}  // namespace testing_support
