// sfxpack under an interrupt and with a standard output that cannot be
// written: what it leaves behind and the status it exits with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Starts sfxpack with standard output on `out` and standard error on
// `err`; the child's pid.
pid_t Start(const std::vector<std::string>& args, const std::string& out,
            const std::string& err) {
  // argv and its pointers are built before the fork, so the child only opens, duplicates and
  // execs. In the child, 126 means the redirection failed and 127 means execv returned.
  std::vector<std::string> argv = {testing_support::ToolDir() + "/sfxpack"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status, or 1000 + the signal that killed it.
int Wait(pid_t pid) {
  int status = 0;
  // Retried while a signal interrupts the wait. Adding 1000 keeps a death by signal apart from any
  // exit status from 0 to 255.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

bool HasTemporary(const std::string& folder) {
  // Looks only at the folder's own entries, not into subfolders, for a name containing ".tmp-".
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().find(".tmp-") != std::string::npos) {
      return true;
    }
  }
  return false;
}

using testing_support::ProcessResult;

class InterruptOutputTest : public testing_support::TempFolderTest {
 protected:
  // Runs sfxpack to completion, unlike Start, which leaves the child running for the test to
  // drive.
  ProcessResult Sfxpack(std::vector<std::string> args) {
    return testing_support::RunTool("sfxpack", std::move(args));
  }
};

TEST_F(InterruptOutputTest, AnInterruptLeavesNothingHalfWritten) {
  // Sparse, so it costs no disk to make, but long enough to copy that the
  // process is caught in the middle.
  fs::create_directories(Path("in"));
  fs::create_directories(Path("out"));
  {
    const int fd = ::open(Path("in/big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 256 << 20 is 268435456 bytes; ftruncate extends the empty file without writing data.
    ASSERT_EQ(::ftruncate(fd, 256 << 20), 0);
    ::close(fd);
  }
  // big.exe is the old package that the second case overwrites and the last two cases extract.
  ASSERT_EQ(Sfxpack({"create", "-o", Path("big.exe"),
                     Path("in/big.bin") + "=\\big.bin"})
                .exit_code,
            0);
  // A file already in kept, which extracting there must leave in place.
  Write("kept/mine.txt", "mine");

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int signal;
    // True once the process is in the middle of its work.
    std::function<bool()> started;
    std::function<bool()> cleaned;  // what must hold after it exited
  } cases[] = {
      {"create, SIGINT",
       {"create", "-o", Path("out/p.exe"), Path("in/big.bin") + "=\\big.bin"},
       SIGINT,
       [&] { return HasTemporary(Path("out")); },
       [&] {
         // An interrupted create leaves neither its temporary nor a half-made package.
         return !HasTemporary(Path("out")) && !fs::exists(Path("out/p.exe"));
       }},
      {"create over an old package, SIGTERM",
       {"create", "-o", Path("big.exe"), Path("in/big.bin") + "=\\big.bin"},
       SIGTERM,
       [&] { return HasTemporary(dir_); },
       [&] { return !HasTemporary(dir_) && fs::exists(Path("big.exe")); }},
      {"extract into a folder it makes, SIGTERM",
       {"extract", Path("big.exe"), "-C", Path("made/deep")},
       SIGTERM,
       [&] { return fs::exists(Path("made/deep/big.bin")); },
       [&] { return !fs::exists(Path("made")); }},
      {"extract into a folder that was there, SIGINT",
       {"extract", Path("big.exe"), "-C", Path("kept")},
       SIGINT,
       [&] { return fs::exists(Path("kept/big.bin")); },
       [&] { return fs::exists(Path("kept/mine.txt")); }},
  };
  // Polls every millisecond for up to 60 seconds. If the work never shows, the loop still stops
  // the process, and the check below reports it if it has already exited.
  for (const Case& c : cases) {
    const pid_t pid = Start(c.args, "/dev/null", Path("err.txt"));
    ASSERT_GT(pid, 0) << c.what;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!c.started() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Held still, so that the signal surely finds it at work.
    ::kill(pid, SIGSTOP);
    int status = 0;
    // WUNTRACED makes waitpid return once the child is stopped. An exit instead fails the
    // WIFSTOPPED check.
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid) << c.what;
    ASSERT_TRUE(WIFSTOPPED(status))
        << c.what << ": finished before it could be interrupted";
    ::kill(pid, c.signal);
    ::kill(pid, SIGCONT);
    // The signal waits while the process is stopped and arrives after SIGCONT. Expecting 128 +
    // signal (130 for SIGINT) means sfxpack exits itself after cleaning up, rather than dying of
    // the signal, which Wait would report as 1000 + signal.
    EXPECT_EQ(Wait(pid), 128 + c.signal)
        << c.what << "\n"
        << testing_support::FileText(Path("err.txt"));
    EXPECT_TRUE(c.cleaned()) << c.what;
  }
}

TEST_F(InterruptOutputTest, AStandardOutputThatFailsIsAFailure) {
  Write("a.txt", "alpha");
  ASSERT_EQ(Sfxpack({"create", "-o", Path("p.exe"), Path("a.txt") + "=\\a.txt"})
                .exit_code,
            0);
  // q.exe differs from p.exe only in its entry's name, so diff has output to write.
  ASSERT_EQ(Sfxpack({"create", "-o", Path("q.exe"), Path("a.txt") + "=\\b.txt"})
                .exit_code,
            0);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"--help"}, 1},
      {{"--version"}, 1},
      {{"list", "--help"}, 1},
      {{"list", Path("p.exe")}, 1},
      {{"list", Path("p.exe"), "--json"}, 1},
      {{"verify", Path("p.exe")}, 1},
      {{"verify", Path("p.exe"), "--json"}, 1},
      {{"cat", Path("p.exe"), "\\a.txt"}, 1},
      {{"create", "-o", "-", Path("a.txt") + "=\\a.txt"}, 1},
      {{"remover", Path("p.exe"), "-o", "-"}, 1},
      // diff keeps its own statuses: trouble is 2.
      {{"diff", Path("p.exe"), Path("q.exe")}, 2},
      {{"diff", Path("p.exe"), Path("q.exe"), "--json"}, 2},
  };
  // Standard output goes to /dev/full, where every write fails with ENOSPC. Each command must
  // report this on standard error and exit with its failure status rather than 0.
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(Wait(Start(c.args, "/dev/full", Path("err.txt"))), c.exit_code)
        << line;
    const std::string err = testing_support::FileText(Path("err.txt"));
    EXPECT_NE(err.find("standard output: No space left on device"),
              std::string::npos)
        << line << "\n"
        << err;
  }
}

}  // namespace
